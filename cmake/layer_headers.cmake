# korvidax_headers(<target> <folder> [PUBLIC <header>...] [PRIVATE <header>...])
#
# Every layer includes headers by their path from the top of the tree
# ("render/job.h"), but the top of the tree is no include path: a target sees
# the headers of the targets it links and its own, nothing else. Each target
# gets an include folder of its own in the build tree that holds symbolic
# links to just its headers, under their usual paths; the PUBLIC ones go to
# the target and to everything that links it, the PRIVATE ones to the
# target's own sources. A file that includes a header of a layer its target
# does not link is then a build error, not a hidden dependency.
function(korvidax_headers target folder)
    cmake_parse_arguments(H "" "" "PUBLIC;PRIVATE" ${ARGN})
    get_target_property(type ${target} TYPE)
    foreach(scope PUBLIC PRIVATE)
        set(root ${PROJECT_BINARY_DIR}/include/${target}/${scope})
        file(REMOVE_RECURSE ${root})
        if(NOT H_${scope})
            continue()
        endif()
        foreach(header ${H_${scope}})
            set(source ${PROJECT_SOURCE_DIR}/${folder}/${header})
            if(NOT EXISTS ${source})
                message(FATAL_ERROR "${target}: no header ${folder}/${header}")
            endif()
            get_filename_component(dir ${root}/${folder}/${header} DIRECTORY)
            file(MAKE_DIRECTORY ${dir})
            file(CREATE_LINK ${source} ${root}/${folder}/${header} SYMBOLIC)
        endforeach()
        if(type STREQUAL "INTERFACE_LIBRARY")
            target_include_directories(${target} INTERFACE ${root})
        else()
            target_include_directories(${target} ${scope} ${root})
        endif()
    endforeach()
endfunction()
