/*
 * Rewrites the text in one pass, so the "&" written for "~" is never doubled: "~A&B" becomes
 * "&A&&B".
 */
#include "platform/core/mnemonic.h"

namespace plat {

std::string MnemonicText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (char c : text) {
        if (c == '~')
            out += '&';
        else if (c == '&')
            out += "&&";
        else
            out += c;
    }
    return out;
}

}  // namespace plat
