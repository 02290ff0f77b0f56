// The paged listing of the web gallery's grid, by the rules of ListFiles.
#include <algorithm>

#include "catalogue/Catalogue.h"
#include "datalayer/database.h"

namespace catalogue {

namespace {

// The recycle bin asked for as a label is the bin's files, as in ListFiles.
void BinAsLabel(datalayer::FilePageQuery* q) {
  auto bin = std::find(q->labelIds.begin(), q->labelIds.end(), util::kRecycleBinLabelId);
  if (bin == q->labelIds.end()) return;
  q->labelIds.erase(bin);
  q->recycled = true;
}

}  // namespace

Error Catalogue::FilePage(datalayer::FilePageQuery q, std::vector<datalayer::FileCard>* out) {
  BinAsLabel(&q);
  return db_.ListFilePage(q, out);
}

Error Catalogue::CountFiles(datalayer::FilePageQuery q, int64_t* out) {
  BinAsLabel(&q);
  return db_.CountFilePage(q, out);
}

}  // namespace catalogue
