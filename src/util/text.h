#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lanspotter {

// ASCII-only letter case comparison, as the texts compared are addresses and keys.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The text with ASCII capitals made small: two texts are EqualsIgnoreCase exactly when their
// folded forms are equal.
std::string FoldAsciiCase(std::string_view text);

// Shows received bytes: unchanged where they are valid UTF-8, otherwise each byte as Latin-1.
std::string DisplayText(std::string_view bytes);

bool IsValidUtf8(std::string_view bytes);

// Cuts `text` at every `separator` into `pieces` (replacing their content). Empty pieces are
// kept, a separator at the very end adds none. With "\r\n" the text is cut into lines at
// CR LF, lone CR and lone LF.
void SplitText(std::string_view separator, std::string_view text, std::vector<std::string>& pieces);

}  // namespace lanspotter
