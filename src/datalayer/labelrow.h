// Reading FileLabel rows. Every statement that reads whole label rows names
// FileLabelId to IsCanDel first, in the table's order; what follows differs
// from one statement to the next, so each reader takes the head here and its
// own tail. (The lookup by name and UUID reads only the columns its callers
// use, in its own order: labeledit.cpp.)
#pragma once

#include "datalayer/records.h"
#include "platform/sql/Stmt.h"

namespace datalayer {

// Columns 0-8: FileLabelId, FFileLabel, LabelLevel, CreateMode, CreateTime,
// ModifyTime, LabelAttr, LabelType, IsCanDel.
inline void readLabelHead(const sql::Stmt& r, FileLabel* l) {
  l->FileLabelId = r.Int(0);
  l->FFileLabel = r.Int(1);
  l->LabelLevel = r.Int(2);
  l->CreateMode = r.Int(3);
  l->CreateTime = r.Text(4);
  l->ModifyTime = r.Text(5);
  l->LabelAttr = r.Int(6);
  l->LabelType = r.Int(7);
  l->IsCanDel = r.Int(8);
}

// The 14 stored columns in the table's order: the head, then SmallIcon,
// LargeIcon, LabelName, LabelUUID, LabelDetail.
inline void readStoredLabel(const sql::Stmt& r, FileLabel* l) {
  readLabelHead(r, l);
  l->SmallIcon = r.Text(9);
  l->LargeIcon = r.Text(10);
  l->LabelName = r.Text(11);
  l->LabelUUID = r.Text(12);
  l->LabelDetail = r.Text(13);
}

}  // namespace datalayer
