/*
 * Works on label lists the caller passes in and reports each refusal as message text, empty
 * meaning success. LookUpLabel turns what a person typed into a LabelKey, while the Check
 * functions and UserLabelOnly judge a planned change without making it. Quoted and LabelShown
 * build the wording they share, and the English names and the month test come from labelnames.
 */
#include "util/labelrules.h"

#include <algorithm>
#include <map>

#include "util/labelnames.h"

namespace util {

namespace {

bool Digits(std::string_view s) {
  // Empty text is not a number, so a bare "#" is refused before std::stoll sees it.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string LabelShown(const LabelEntry& l) { return "label " + std::to_string(l.id) + " " + Quoted(l.name); }

constexpr std::string_view kUnlabelledMonth = "unlabelled, ";

}  // namespace

bool IsGeneratedMonthId(int64_t id) {
  // The ranges are 100000001 to 199999999 and 200010000 to 200099999; ids 200000001 to 200009999
  // belong to neither.
  return (id > kUnlabelledLabelId && id < kDevicesLabelId) || (id >= 200010000 && id < kRecycleBinLabelId);
}

bool IsUserLabel(int64_t id) { return id >= 1 && id < kUserLabelLimit; }

bool IsMonthName(std::string_view name) { return !EnglishMonthName(name).empty(); }

std::string Quoted(std::string_view name) {
  std::string out = "\"";
  // Reading bytes as unsigned keeps UTF-8 bytes of 0x80 and above out of the control-character
  // branch, so they pass through unchanged.
  for (unsigned char c : name) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string LookUpLabel(const std::vector<LabelEntry>& labels, const std::vector<std::string>& months,
                        std::string_view text, LabelKey* out) {
  *out = LabelKey();
  auto byId = [&](std::string_view digits, bool written) -> std::string {
    // Twelve digits always fit in int64_t, so std::stoll cannot throw for overflow.
    if (digits.size() > 12 || !Digits(digits)) return "\"" + std::string(text) + "\" is not a label id";
    const int64_t id = std::stoll(std::string(digits));
    for (const LabelEntry& l : labels) {
      if (l.id == id) {
        out->labelId = id;
        out->shown = LabelShown(l);
        return {};
      }
    }
    if (IsGeneratedMonthId(id)) {
      out->labelId = id;
      out->shown = "label " + std::to_string(id);
      return {};
    }
    // `written` changes only the wording: the id for "#12", the quoted text for a plain "12".
    return written ? "no label #" + std::to_string(id) : "no label " + Quoted(text);
  };
  // "#" skips the name search, so a label stays reachable by id even when its name is shared.
  if (!text.empty() && text[0] == '#') return byId(text.substr(1), true);

  std::vector<LabelKey> found;
  for (const LabelEntry& l : labels) {
    const std::string en = EnglishLabelName(l.id, l.name, l.detail);
    // The stored name and the English name are tested together, so a label matching by both is
    // still found once.
    if (l.name == text || (!en.empty() && en == text)) found.push_back({l.id, "", LabelShown(l)});
  }
  for (const std::string& m : months) {
    if (m == text) found.push_back({-1, m, "the month " + m});
  }
  // This form is accepted on its shape alone, without looking in `months`, and yields the
  // unlabelled row's id together with the month.
  if (text.substr(0, kUnlabelledMonth.size()) == kUnlabelledMonth &&
      IsMonthName(text.substr(kUnlabelledMonth.size()))) {
    const std::string m(text.substr(kUnlabelledMonth.size()));
    found.push_back({kUnlabelledLabelId, m, "the unlabelled files of " + m});
  }
  if (found.size() == 1) {
    *out = found[0];
    return {};
  }
  if (found.size() > 1) {
    std::string names, ways;
    for (const LabelKey& k : found) {
      names += (names.empty() ? "" : ", ") + k.shown;
      // Only a plain label can be picked by id. Labels 5 and 9 of the same name give "#5 or #9"; a
      // month adds the --month hint below instead.
      if (k.labelId >= 0 && k.month.empty()) ways += (ways.empty() ? "" : " or ") + ("#" + std::to_string(k.labelId));
    }
    std::string text_ = Quoted(text) + " names several: " + names;
    if (!ways.empty()) text_ += "; name a label by its id (" + ways + ")";
    if (found.size() > 1 && std::any_of(found.begin(), found.end(), [](const LabelKey& k) { return k.labelId < 0; })) {
      text_ += ", a month with --month";
    }
    return text_;
  }
  if (Digits(text)) return byId(text, false);
  return "no label " + Quoted(text);
}

std::string UserLabelOnly(const LabelEntry& l, std::string_view action) {
  if (IsUserLabel(l.id)) return {};
  return LabelShown(l) + " is the system's own; only labels people make can be " + std::string(action);
}

std::string CheckLabelName(const std::vector<LabelEntry>& labels, int64_t parent, std::string_view name,
                           int64_t self) {
  if (name.empty()) return "a label needs a name";
  // The limit counts bytes, not characters: a name of three-byte UTF-8 characters holds at most
  // 85.
  if (name.size() > 255) return "a label's name holds at most 255 bytes";
  if (IsMonthName(name)) {
    return Quoted(name) + " is a month's name; months are listed by themselves, so a label cannot take it";
  }
  for (const LabelEntry& l : labels) {
    // Only user labels under the same parent clash, compared byte for byte, so the same name may
    // appear under another parent.
    if (l.id != self && l.parent == parent && IsUserLabel(l.id) && l.name == name) {
      return "there is a label " + Quoted(name) + " there already (id " + std::to_string(l.id) + ")";
    }
  }
  return {};
}

std::string CheckLabelDelete(const std::vector<LabelEntry>& labels, int64_t id, bool withChildren,
                             std::vector<int64_t>* doomed) {
  // Cleared first, so a refusal leaves no ids behind for the caller to delete.
  doomed->clear();
  std::multimap<int64_t, const LabelEntry*> children;
  for (const LabelEntry& l : labels) {
    // A label that is its own parent, and the all-files row, are never counted as children.
    if (l.id != l.parent && l.id != kAllFilesLabelId) children.emplace(l.parent, &l);
  }
  auto range = children.equal_range(id);
  if (range.first != range.second && !withChildren) {
    std::string names;
    size_t n = 0;
    for (auto it = range.first; it != range.second; ++it, ++n) {
      // The message lists ten children at most, then an ellipsis.
      if (n == 10) {
        names += ", ...";
        break;
      }
      names += (names.empty() ? "" : ", ") + LabelShown(*it->second);
    }
    return "label " + std::to_string(id) + " has labels under it (" + names +
           "); delete those first, or give --with-children to delete them with it";
  }
  // Every label below `id`, deepest first; a loop in the parents ends the walk.
  std::vector<int64_t> order{id};
  // `order` is both queue and result, growing while it is walked, hence the index instead of
  // iterators. If 5 holds 7 and 8, and 7 holds 9, it becomes 5, 7, 8, 9. The search before each
  // push keeps a label from entering twice.
  for (size_t i = 0; i < order.size() && order.size() <= labels.size(); ++i) {
    auto r = children.equal_range(order[i]);
    for (auto it = r.first; it != r.second; ++it) {
      if (std::find(order.begin(), order.end(), it->second->id) == order.end()) order.push_back(it->second->id);
    }
  }
  // Reversed, the example gives 9, 8, 7, 5, so children go before their parents.
  doomed->assign(order.rbegin(), order.rend());
  return {};
}

}  // namespace util
