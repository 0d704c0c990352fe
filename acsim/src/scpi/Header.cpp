/*
 * Parses a pattern from the command table into nodes, then tests received headers against them by
 * recursion with backtracking. Each optional node is first tried as present and then as left out,
 * and suffixes are gathered on the way.
 */
#include "Header.h"

#include <cctype>

namespace acsim {

HeaderPattern::HeaderPattern(std::string_view text)
{
	size_t pos = 0;
	while (pos < text.size())
	{
		while (pos < text.size() && text[pos] == ' ')
			pos++;
		size_t end = text.find(' ', pos);
		if (end == std::string_view::npos)
			end = text.size();
		std::string_view word = text.substr(pos, end - pos);
		pos = end;
		if (word.empty())
			continue;
		Node node;
		if (word.front() == '[')
		{
			node.optional = true;
			word = word.substr(1, word.size() - 2);
		}
		if (word.back() == '#')
		{
			node.numbered = true;
			word.remove_suffix(1);
		}
		while (!word.empty())
		{
			const size_t bar = word.find('|');
			const std::string_view alternative = word.substr(0, bar);
			Form form;
			for (char c : alternative)
			{
				// The first lower-case letter ends the short form, because from then on the long
				// form is longer: "VOLTage" gives "VOLT" and "VOLTAGE".
				if (std::isupper(static_cast<unsigned char>(c)) && form.shortForm.size() == form.longForm.size())
					form.shortForm += c;
				form.longForm += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
			}
			node.forms.push_back(form);
			word = bar == std::string_view::npos ? std::string_view() : word.substr(bar + 1);
		}
		m_nodes.push_back(node);
	}
}

bool HeaderPattern::Match(const std::vector<Mnemonic>& header, std::vector<int>& suffixes) const
{
	suffixes.clear();
	return MatchFrom(0, 0, header, suffixes);
}

bool HeaderPattern::MatchFrom(size_t node, size_t index, const std::vector<Mnemonic>& header, std::vector<int>& suffixes) const
{
	if (node == m_nodes.size())
		return index == header.size();
	const Node& n = m_nodes[node];
	if (index < header.size())
	{
		const Mnemonic& m = header[index];
		bool named = false;
		for (const Form& f : n.forms)
			named = named || m.name == f.shortForm || m.name == f.longForm;
		// A received suffix counts as a mismatch on a node without "#".
		if (named && (m.suffix < 0 || n.numbered))
		{
			const size_t mark = suffixes.size();
			if (n.numbered)
				suffixes.push_back(m.suffix < 0 ? 1 : m.suffix);
			if (MatchFrom(node + 1, index + 1, header, suffixes))
				return true;
			// The rest did not fit, so this node's suffix goes before the node is tried as left
			// out.
			suffixes.resize(mark);
		}
	}
	if (!n.optional)
		return false;
	const size_t mark = suffixes.size();
	// A skipped numbered node still yields 1, which keeps every later suffix at its fixed position
	// for the handlers.
	if (n.numbered)
		suffixes.push_back(1);
	if (MatchFrom(node + 1, index, header, suffixes))
		return true;
	suffixes.resize(mark);
	return false;
}

} // namespace acsim
