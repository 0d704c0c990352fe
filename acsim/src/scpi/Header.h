// Command headers: the patterns of the command table and the mnemonics received.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace acsim {

// One received header element, upper-cased, with its numeric suffix split off ("SEQ3" -> "SEQ", 3).
struct Mnemonic
{
	std::string name;
	int suffix = -1;
};

// A header pattern written as space-separated nodes in SCPI's notation: the upper-case part is the short
// form, the whole word the long form, brackets mark an optional node, "|" separates alternatives and a
// trailing "#" takes a numeric suffix (default 1). Example: "[SOURce] VOLTage [LEVel] TRIGgered".
class HeaderPattern
{
public:
	explicit HeaderPattern(std::string_view text);
	// On a match, `suffixes` holds the suffix of every "#" node in order.
	bool Match(const std::vector<Mnemonic>& header, std::vector<int>& suffixes) const;

private:
	struct Form
	{
		std::string shortForm;
		std::string longForm;
	};
	struct Node
	{
		std::vector<Form> forms;
		bool optional = false;
		bool numbered = false;
	};
	bool MatchFrom(size_t node, size_t index, const std::vector<Mnemonic>& header, std::vector<int>& suffixes) const;

	std::vector<Node> m_nodes;
};

} // namespace acsim
