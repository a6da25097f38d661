// Item texts with a mnemonic: the layer's texts mark the mnemonic letter
// with "~" (menu items, buttons); the host marks it with "&" and writes a
// literal "&" as "&&".
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The text in the host's notation, byte for byte otherwise.
std::string MnemonicText(std::string_view text);

}  // namespace plat
