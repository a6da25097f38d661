// Control-program internals other parts of the layer may consult.
#pragma once

namespace plat {
// How many levels of the critical section the calling thread holds.
int CritSecDepth();
}  // namespace plat
