/*
 * Sends long text to the pager, and prints it directly for JSON, without terminal rows, or when
 * the pager call returns false.
 */
#include <algorithm>

#include "Commands.h"
#include "Terminal.h"

namespace vlctl {

void Context::Page(const std::string& text) const {
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  const size_t rows = outTerminal ? TerminalRows() : 0;
  if (json || rows == 0 || lines < rows || !WriteThroughPager(PagerCommand(), text)) Print(text);
}

}  // namespace vlctl
