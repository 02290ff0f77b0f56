#!/usr/bin/env python3
"""Writes the RPC records, the method records and the method table.

Output: src/thriftservice/RPCService/{ttypes,thriftservice}.{h,cpp}. Run it from
the repository root after changing a table below and commit what it writes:
  python3 tools/rpcgen/rpcgen.py
"""
import os
import sys

PKG = "RPCService"

# Shared records: (type name, wire name, [(id, field, wire name, type)]).
RECORDS = [
    ("Result_", "Result", "the outcome of a method that changes something", [
        (1, "Result_", "Result", "i32"), (2, "ID", "Id", "i32"), (3, "Error", "Error", "string")]),
    ("FileType", "FileType", "one row of the file-type table", [
        (1, "FileTypeId", None, "i32"), (2, "FileAttr", None, "i32"), (3, "FileType", None, "i32"),
        (4, "FileCount", None, "i32"), (5, "FileThumb", None, "i32"), (6, "FileChangeType", None, "i32"),
        (7, "ChangedExtName", None, "string"), (8, "FileTypeName", None, "string"),
        (9, "FileExName", None, "string"), (10, "FileTypeDetail", None, "string")]),
    ("FileLabel", "FileLabel", "a label with its file count and date range", [
        (1, "FileLabelId", None, "i32"), (2, "FFileLabel", None, "i32"), (3, "LabelLevel", None, "i32"),
        (4, "CreateMode", None, "i32"), (5, "CreateTime", None, "string"), (6, "ModifyTime", None, "string"),
        (7, "LabelAttr", None, "i32"), (8, "LabelType", None, "i32"), (9, "SmallIcon", None, "string"),
        (10, "LargeIcon", None, "string"), (11, "LabelName", None, "string"),
        (12, "LabelDetail", None, "string"), (13, "LabelCount", None, "i32"), (14, "FileCount", None, "i32"),
        (15, "FirstFileId", None, "i32"), (16, "BeginDate", None, "string"), (17, "EndDate", None, "string")]),
    ("FileInfo", "FileInfo", "one media file with its detail and type attributes", [
        (1, "FileId", None, "i32"), (2, "FileTypeId", None, "i32"), (3, "FileAttr", None, "i32"),
        (4, "FileType", None, "i32"), (5, "FileDetailId", None, "i32"), (6, "FileLabelId", None, "i32"),
        (7, "RootPathId", None, "i32"), (8, "FileLabelCount", None, "i32"), (9, "FileName", None, "string"),
        (10, "FileSource", None, "i32"), (11, "ImportTime", None, "string"), (12, "CreateTime", None, "string"),
        (13, "ModifyTime", None, "string"), (14, "FileState", None, "i32"), (15, "FileSize", None, "i64"),
        (16, "FileMD5", None, "string"), (17, "FilePath", None, "string"), (18, "IsInvalid", None, "i32"),
        (19, "Lat", None, "i32"), (20, "Long", None, "i32"), (21, "CrtlLevel", None, "i32"),
        (22, "ThumbnailPath", None, "string"), (23, "Title", None, "string"), (24, "Sketch", None, "string"),
        (25, "FileDetail", None, "string")]),
    ("RootPath", "RootPath", "a registered root folder with its thumbnail root", [
        (1, "FileLoadPathId", None, "i32"), (2, "ImportTime", None, "string"), (3, "FileRPID", None, "i32"),
        (4, "RFilePath", None, "string"), (5, "RThumbnailPath", None, "string"),
        (6, "FilePath", None, "string"), (7, "ThumbnailPath", None, "string")]),
    ("FileDetail", "FileDetail", "the title, sketch and description of a media file", [
        (1, "FileId", None, "i32"), (2, "FileDetailId", None, "i32"), (3, "CreateTime", None, "string"),
        (4, "ModifyTime", None, "string"), (5, "Title", None, "string"), (6, "Sketch", None, "string"),
        (7, "FileDetail", None, "string")]),
    ("FileLoadPrcInfo", "FileLoadPrcInfo", "the progress of the batch import", [
        (1, "State", None, "i32"), (2, "TotalMediaFiles", None, "i32"), (3, "ProcMediaFiles", None, "i32"),
        (4, "TotalImageFiles", None, "i32"), (5, "TotalVideoFiles", None, "i32"),
        (6, "TotalAudioFiles", None, "i32"), (7, "TotalUnknownFiles", None, "i32"),
        (8, "ProcUnknownFiles", None, "i32"), (9, "SrcRootPath", None, "string"),
        (10, "CurrentFileName", None, "string"), (11, "ThumbnailFileName", None, "string"),
        (12, "TaskResultFile", None, "string")]),
    ("AppConfig", "AppConfig", "the two folder settings", [
        (1, "ThumbRootPath", None, "string"), (2, "UploadPath", None, "string")]),
    ("ComputerInfo", "ComputerInfo", "the identity and location of the computer", [
        (1, "PCUUID", None, "string"), (2, "Lat", None, "i32"), (3, "Long", None, "i32")]),
]
RECORD_NAMES = {r[0] for r in RECORDS}

# Methods in registration order: (name, [(id, type, argument)], result type).
METHODS = [
    ("GetServiceVersion", [], "string"),
    ("GetComputerInfo", [], "ComputerInfo"),
    ("GetAppLoginInfo", [], "string"),
    ("GetFileTypes", [], "map<FileType>"),
    ("GetFileLabels", [], "map<FileLabel>"),
    ("AddFileLabel", [(1, "FileLabel", "fileLabel")], "Result_"),
    ("UpateFileLabel", [(1, "FileLabel", "fileLabel")], "Result_"),
    ("DeleteFileLabel", [(1, "i32", "labelId")], "Result_"),
    ("GetLabelOfFileIds", [(1, "i32", "labelId"), (2, "i32", "parentLabelId"), (3, "string", "labelName"),
                           (4, "i32", "labelType")], "list<i32>"),
    ("GetFileInfos", [], "map<FileInfo>"),
    ("UpdateFileInfoCreateTime", [(1, "string", "createTime"), (2, "string", "fileMd5")], "Result_"),
    ("GetFileDetails", [], "map<FileDetail>"),
    ("GetFileInfoByFileId", [(1, "i32", "fileId")], "FileInfo"),
    ("GetFileOfLabels", [(1, "i32", "fileId")], "list<FileLabel>"),
    ("GetFileOfLabelIds", [(1, "i32", "fileId")], "list<i32>"),
    ("SearchFiles", [(1, "string", "beginTime"), (2, "string", "endTime"), (3, "list<i32>", "labelIds")],
     "list<i32>"),
    ("DeleteFileByFileId", [(1, "i32", "fileId"), (2, "i32", "fileDetailId")], "Result_"),
    ("DeleteFilesByFileId", [(1, "i32", "fileId"), (2, "i32", "fileDetailId")], "Result_"),
    ("RemoveFileToRecycleByFileId", [(1, "i32", "fileId"), (2, "i32", "fileDetailId")], "Result_"),
    ("RestoreFileFromRecycleByFileId", [(1, "i32", "fileId"), (2, "i32", "fileDetailId")], "Result_"),
    ("SaveFileLabelRelates", [(1, "i32", "fileId"), (2, "i32", "fileDetailId"),
                              (3, "list<i32>", "fileLableIds")], "Result_"),
    ("SaveFileLabelRelate", [(1, "i32", "fileId"), (2, "i32", "fileDetailId"), (3, "i32", "fileLableId")],
     "Result_"),
    ("DeleteFileLabelRelate", [(1, "i32", "fileId"), (2, "i32", "fileDetailId"), (3, "i32", "fileLableId")],
     "Result_"),
    ("SaveFileOfDetail", [(1, "FileDetail", "fileDetail")], "i32"),
    ("GetFileOfDetailById", [(1, "i32", "fileDetailId")], "FileDetail"),
    ("SetMakeImageThumbnail", [], "Result_"),
    ("GetBatchFileLoadState", [], "FileLoadPrcInfo"),
    ("StartBatchFileLoad", [(1, "string", "srcRootPath"), (2, "string", "srcSubPath")], "Result_"),
    ("StopBatchFileLoad", [], "Result_"),
    ("GetFileRootPaths", [], "list<RootPath>"),
    ("UpdateFileRootPath", [(1, "i32", "pathId"), (2, "string", "fileRootPath"),
                            (3, "string", "fileRootThumbPath")], "Result_"),
    ("GetAppConfig", [], "AppConfig"),
    ("UpdateAppConfig", [(1, "AppConfig", "conf")], "Result_"),
]

HEADER = "// Written by tools/rpcgen/rpcgen.py from its tables: change the tables there, not this file.\n"
TTYPE = {"i32": "T_I32", "i64": "T_I64", "string": "T_STRING"}


def tag(name):
    return "*%s.%s" % (PKG, name)


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def ctype(t):
    if t == "i32":
        return "int32_t"
    if t == "i64":
        return "int64_t"
    if t == "string":
        return "std::string"
    if t in RECORD_NAMES:
        return "::%s::%s" % (PKG, t)
    if t.startswith("list<"):
        return "std::vector<%s>" % ctype(t[5:-1])
    if t.startswith("map<"):
        return "std::map<int32_t, %s>" % ctype(t[4:-1])
    raise ValueError(t)


# ---------------------------------------------------------------- shared records

def gen_ttypes_h():
    o = [HEADER, """// The nine shared records of the local RPC interface.
//
// Each record is a plain value owned by whoever made it (one call on one
// connection thread). Read fills it from the input: ids it declares are read
// as their declared type whatever the header says, other ids are skipped, and
// a field the input lacks keeps 0 or the empty text. Write puts every field in
// id order, zeros and empty texts included, then the stop byte. Failures come
// back with the record's prefix in front of the protocol's text, keeping the
// protocol's kind and code. Records have no user-declared constructor, so a
// field may carry its record's name (FileType::FileType).
#pragma once

#include <cstdint>
#include <string>

#include "platform/thrift/TError.h"
#include "platform/thrift/TProtocol.h"

namespace RPCService {

using ::platform::thrift::TError;
using ::platform::thrift::TProtocol;
"""]
    for name, wire, doc, fields in RECORDS:
        o.append("// %s: %s; wire name %s.\n" % (name, doc, cstr(wire)))
        o.append("struct %s {\n" % name)
        for fid, f, w, t in fields:
            init = " = 0" if t in ("i32", "i64") else ""
            o.append("  %s %s%s;\n" % (ctype(t), f, init))
        o.append("\n  TError Read(TProtocol* iprot);\n  TError Write(TProtocol* oprot) const;\n")
        for fid, f, w, t in fields:
            o.append("  TError readField%d(TProtocol* iprot);\n" % fid)
        for fid, f, w, t in fields:
            o.append("  TError writeField%d(TProtocol* oprot) const;\n" % fid)
        for fid, f, w, t in fields:
            rt = ctype(t) if t != "string" else "const std::string&"
            o.append("  %s Get%s() const { return %s; }\n" % (rt, f, f))
        o.append("  // %s({Field:value ...}) for diagnostics.\n  std::string String() const;\n" % name)
        o.append("};\n\n")
    o.append("// The text form of a record that may be absent (\"<nil>\" then).\n")
    for name, _, _, _ in RECORDS:
        o.append("std::string String(const %s* p);\n" % name)
    o.append("\n}  // namespace RPCService\n")
    return "".join(o)


def gen_read_loop(o, type_name, ids, call):
    t = tag(type_name)
    o.append("  if (TError e = iprot->ReadStructBegin()) return e.Prefixed(%s);\n" % cstr(t + " read error: "))
    o.append("""  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed(%s + std::to_string(id) + %s);
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
""" % (cstr(t + " field "), cstr(" read error: ")))
    for fid in ids:
        o.append("      case %d:\n        e = %s;\n        break;\n" % (fid, call(fid)))
    o.append("""      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
""")
    o.append("  if (TError e = iprot->ReadStructEnd()) return e.Prefixed(%s);\n" % cstr(t + " read struct end error: "))
    o.append("  return TError();\n}\n\n")


def gen_ttypes_cpp():
    o = [HEADER, '#include "thriftservice/RPCService/ttypes.h"\n\n#include <utility>\n\n',
         "namespace RPCService {\n\nusing namespace ::platform::thrift;\n\n"]
    for name, wire, doc, fields in RECORDS:
        t = tag(name)
        o.append("TError %s::Read(TProtocol* iprot) {\n" % name)
        gen_read_loop(o, name, [f[0] for f in fields], lambda fid: "readField%d(iprot)" % fid)
        for fid, f, w, ty in fields:
            reader = {"i32": "ReadI32", "i64": "ReadI64", "string": "ReadString"}[ty]
            o.append("TError %s::readField%d(TProtocol* iprot) {\n" % (name, fid))
            o.append("  %s v%s;\n" % (ctype(ty), "" if ty == "string" else " = 0"))
            o.append("  if (TError e = iprot->%s(&v)) return e.Prefixed(%s);\n"
                     % (reader, cstr("error reading field %d: " % fid)))
            o.append("  %s = std::move(v);\n  return TError();\n}\n\n" % f)
        o.append("TError %s::Write(TProtocol* oprot) const {\n" % name)
        o.append("  if (TError e = oprot->WriteStructBegin(%s)) return e.Prefixed(%s);\n"
                 % (cstr(wire), cstr(t + " write struct begin error: ")))
        for fid, f, w, ty in fields:
            o.append("  if (TError e = writeField%d(oprot)) return e;\n" % fid)
        o.append("  if (TError e = oprot->WriteFieldStop()) return e.Prefixed(\"write field stop error: \");\n")
        o.append("  if (TError e = oprot->WriteStructEnd()) return e.Prefixed(\"write struct stop error: \");\n")
        o.append("  return TError();\n}\n\n")
        for fid, f, w, ty in fields:
            w = w or f
            writer = {"i32": "WriteI32", "i64": "WriteI64", "string": "WriteString"}[ty]
            o.append("TError %s::writeField%d(TProtocol* oprot) const {\n" % (name, fid))
            o.append("  if (TError e = oprot->WriteFieldBegin(%s, %s, %d)) return e.Prefixed(%s);\n"
                     % (cstr(w), TTYPE[ty], fid, cstr("%s write field begin error %d:%s: " % (t, fid, w))))
            o.append("  if (TError e = oprot->%s(%s)) return e.Prefixed(%s);\n"
                     % (writer, f, cstr("%s.%s (%d) field write error: " % (t, w, fid))))
            o.append("  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed(%s);\n"
                     % cstr("%s write field end error %d:%s: " % (t, fid, w)))
            o.append("  return TError();\n}\n\n")
        o.append("std::string %s::String() const {\n  std::string s = %s;\n" % (name, cstr(name + "({")))
        for i, (fid, f, w, ty) in enumerate(fields):
            sep = "" if i == 0 else " "
            val = f if ty == "string" else "std::to_string(%s)" % f
            o.append("  s += %s;\n  s += %s;\n" % (cstr(sep + f + ":"), val))
        o.append("  s += \"})\";\n  return s;\n}\n\n")
        o.append("std::string String(const %s* p) { return p ? p->String() : \"<nil>\"; }\n\n" % name)
    o.append("}  // namespace RPCService\n")
    return "".join(o)


# ---------------------------------------------------------------- method records and table

def param(t, n):
    if t == "i32":
        return "int32_t " + n
    if t == "string":
        return "const std::string& " + n
    if t in RECORD_NAMES:
        return "const %s& %s" % (ctype(t), n)
    return "const std::optional<%s>& %s" % (ctype(t), n)


def ret_param(t):
    if t in ("i32", "string"):
        return "%s* ret" % ctype(t)
    return "std::optional<%s>* ret" % ctype(t)


def arg_member(t):
    if t in ("i32", "string"):
        return ctype(t)
    return "std::optional<%s>" % ctype(t)


def gen_service_h():
    o = [HEADER, """// The local RPC interface: the handler interface, the argument and result
// record of every method, and the method table that dispatches messages.
//
// Argument records are read from a call, result records written into the
// reply; a fresh record holds 0, empty texts and absent records and lists.
// ThriftServiceProcessor is built once around the one handler object and
// serves every connection; its table never changes after construction, so it
// needs no lock. The handler must outlive it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Error.h"
#include "platform/thrift/TProcessor.h"
#include "thriftservice/RPCService/ttypes.h"

namespace RPCService {

using ::platform::thrift::ProcessResult;

// The handler interface: one operation per method, called on the calling
// connection's thread with the decoded arguments. Each returns the method's
// value through `ret` and an error; a record, list or map value left absent
// is sent as a reply without a value. An error is answered with an
// "Internal error processing <method>: <error>" exception and the value is
// dropped. Record arguments are always present.
class ThriftService {
 public:
  virtual ~ThriftService() = default;
"""]
    for name, args, res in sorted(METHODS, key=lambda m: m[0]):
        ps = [param(t, n) for _, t, n in args] + [ret_param(res)]
        o.append("  virtual Error %s(%s) = 0;\n" % (name, ", ".join(ps)))
    o.append("};\n\n")
    for name, args, res in METHODS:
        a = "ThriftService%sArgs" % name
        o.append("// Arguments of %s (wire name \"%s_args\").\nstruct %s {\n" % (name, name, a))
        for fid, t, n in args:
            init = " = 0" if t == "i32" else ""
            o.append("  %s %s%s;\n" % (arg_member(t), n, init))
        if args:
            o.append("\n")
        o.append("  TError Read(TProtocol* iprot);\n")
        for fid, t, n in args:
            o.append("  TError readField%d(TProtocol* iprot);\n" % fid)
        o.append("};\n\n")
        r = "ThriftService%sResult" % name
        o.append("// Result of %s (wire name \"%s_result\"): field 0 \"success\", absent until set.\n"
                 "struct %s {\n  std::optional<%s> Success;\n\n"
                 "  TError Write(TProtocol* oprot) const;\n  TError writeField0(TProtocol* oprot) const;\n};\n\n"
                 % (name, name, r, ctype(res)))
    o.append("""// One method's processor: decodes the arguments, calls the handler, answers.
class ThriftServiceProcessorFunction {
 public:
  virtual ~ThriftServiceProcessorFunction() = default;
  virtual ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) = 0;
};

// The dispatcher: reads the message header, looks the method name up (byte for
// byte) and runs its processor; an unknown name is answered with an exception
// of kind 1 and the connection goes on.
class ThriftServiceProcessor final : public ::platform::thrift::TProcessor {
 public:
  explicit ThriftServiceProcessor(ThriftService& handler);
  ProcessResult Process(TProtocol* iprot, TProtocol* oprot) override;
  // The registered method names, in registration order.
  static const std::vector<std::string>& MethodNames();
  ThriftService& Handler() const { return handler; }

 private:
  std::unordered_map<std::string, std::unique_ptr<ThriftServiceProcessorFunction>> processorMap;
  ThriftService& handler;
};

// Builds the dispatcher with its 33 methods around `handler`.
std::unique_ptr<ThriftServiceProcessor> NewThriftServiceProcessor(ThriftService& handler);

}  // namespace RPCService
""")
    return "".join(o)


def gen_arg_field_read(o, rec, fid, t, n):
    o.append("TError %s::readField%d(TProtocol* iprot) {\n" % (rec, fid))
    if t in ("i32", "string"):
        reader = "ReadI32" if t == "i32" else "ReadString"
        o.append("  %s v%s;\n" % (ctype(t), " = 0" if t == "i32" else ""))
        o.append("  if (TError e = iprot->%s(&v)) return e.Prefixed(%s);\n" % (reader, cstr("error reading field %d: " % fid)))
        o.append("  %s = std::move(v);\n" % n)
    elif t in RECORD_NAMES:
        o.append("  %s.emplace();\n" % n)
        o.append("  if (TError e = %s->Read(iprot)) return e.Prefixed(%s);\n" % (n, cstr(tag(t) + " error reading struct: ")))
    elif t == "list<i32>":
        o.append("""  int8_t elemType = 0;
  int32_t size = 0;
  // The element type is not trusted: every element is read as an i32, so the
  // count is bounded by four-byte elements whatever type the header names.
  if (TError e = iprot->ReadListBeginAs(T_I32, &elemType, &size)) return e.Prefixed("error reading list begin: ");
  %s.emplace();
  %s->reserve(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) {
    int32_t v = 0;
    if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 0: ");
    %s->push_back(v);
  }
  if (TError e = iprot->ReadListEnd()) return e.Prefixed("error reading list end: ");
""" % (n, n, n))
    else:
        raise ValueError(t)
    o.append("  return TError();\n}\n\n")


def gen_result_write(o, name, res):
    r = "ThriftService%sResult" % name
    t = tag(r)
    o.append("TError %s::Write(TProtocol* oprot) const {\n" % r)
    o.append("  if (TError e = oprot->WriteStructBegin(%s)) return e.Prefixed(%s);\n"
             % (cstr(name + "_result"), cstr(t + " write struct begin error: ")))
    o.append("  if (TError e = writeField0(oprot)) return e;\n")
    o.append("  if (TError e = oprot->WriteFieldStop()) return e.Prefixed(\"write field stop error: \");\n")
    o.append("  if (TError e = oprot->WriteStructEnd()) return e.Prefixed(\"write struct stop error: \");\n")
    o.append("  return TError();\n}\n\n")
    o.append("TError %s::writeField0(TProtocol* oprot) const {\n  if (!Success) return TError();\n" % r)
    if res in ("i32", "string"):
        code = TTYPE[res]
    elif res in RECORD_NAMES:
        code = "T_STRUCT"
    elif res.startswith("list<"):
        code = "T_LIST"
    else:
        code = "T_MAP"
    o.append("  if (TError e = oprot->WriteFieldBegin(\"success\", %s, 0)) return e.Prefixed(%s);\n"
             % (code, cstr(t + " write field begin error 0:success: ")))
    if res in ("i32", "string"):
        w = "WriteI32" if res == "i32" else "WriteString"
        o.append("  if (TError e = oprot->%s(*Success)) return e.Prefixed(%s);\n" % (w, cstr(t + ".success (0) field write error: ")))
    elif res in RECORD_NAMES:
        o.append("  if (TError e = Success->Write(oprot)) return e.Prefixed(%s);\n" % cstr(tag(res) + " error writing struct: "))
    elif res.startswith("list<"):
        el = res[5:-1]
        o.append("  if (Success->size() > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, \"too many elements\").Prefixed(\"error writing list begin: \");\n")
        o.append("  if (TError e = oprot->WriteListBegin(%s, static_cast<int32_t>(Success->size()))) return e.Prefixed(\"error writing list begin: \");\n"
                 % ("T_I32" if el == "i32" else "T_STRUCT"))
        o.append("  for (const auto& v : *Success) {\n")
        if el == "i32":
            o.append("    if (TError e = oprot->WriteI32(v)) return e.Prefixed(%s);\n" % cstr(t + ". (0) field write error: "))
        else:
            o.append("    if (TError e = v.Write(oprot)) return e.Prefixed(%s);\n" % cstr(tag(el) + " error writing struct: "))
        o.append("  }\n  if (TError e = oprot->WriteListEnd()) return e.Prefixed(\"error writing list end: \");\n")
    else:
        el = res[4:-1]
        o.append("  if (Success->size() > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, \"too many entries\").Prefixed(\"error writing map begin: \");\n")
        o.append("  if (TError e = oprot->WriteMapBegin(T_I32, T_STRUCT, static_cast<int32_t>(Success->size()))) return e.Prefixed(\"error writing map begin: \");\n")
        o.append("  for (const auto& [k, v] : *Success) {\n")
        o.append("    if (TError e = oprot->WriteI32(k)) return e.Prefixed(%s);\n" % cstr(t + ". (0) field write error: "))
        o.append("    if (TError e = v.Write(oprot)) return e.Prefixed(%s);\n" % cstr(tag(el) + " error writing struct: "))
        o.append("  }\n  if (TError e = oprot->WriteMapEnd()) return e.Prefixed(\"error writing map end: \");\n")
    o.append("  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed(%s);\n" % cstr(t + " write field end error 0:success: "))
    o.append("  return TError();\n}\n\n")


def gen_service_cpp():
    o = [HEADER, """#include "thriftservice/RPCService/thriftservice.h"

#include <utility>

#include "platform/thrift/TApplicationException.h"

namespace RPCService {

using namespace ::platform::thrift;

"""]
    for name, args, res in METHODS:
        a = "ThriftService%sArgs" % name
        o.append("TError %s::Read(TProtocol* iprot) {\n" % a)
        gen_read_loop(o, a, [x[0] for x in args], lambda fid: "readField%d(iprot)" % fid)
        for fid, t, n in args:
            gen_arg_field_read(o, a, fid, t, n)
        gen_result_write(o, name, res)
    o.append("""namespace {

// Answers a call whose arguments cannot be used with an exception of kind 7;
// the connection is then closed.
ProcessResult RefuseArguments(const char* method, int32_t seqId, TProtocol* iprot, TProtocol* oprot,
                              const TError& err) {
  (void)iprot->ReadMessageEnd();
  TApplicationException x;
  x.type = kAppProtocolError;
  x.message = err.message();
  SendException(oprot, method, seqId, x);
  return {false, err};
}

TError MissingArgument(const char* type_tag, const char* name) {
  return TError::Protocol(kProtocolInvalidData,
                          std::string(type_tag) + " missing required argument " + name);
}

// Answers a handler failure with an exception of kind 6; the connection goes on.
ProcessResult InternalError(const char* method, int32_t seqId, TProtocol* oprot, const Error& err) {
  TApplicationException x;
  x.type = kAppInternalError;
  x.message = std::string("Internal error processing ") + method + ": " + err.message();
  SendException(oprot, method, seqId, x);
  return {true, TError::From(err)};
}

// Writes the reply. Every step is tried; the first failure is returned.
template <typename R>
ProcessResult SendReply(const char* method, int32_t seqId, TProtocol* oprot, const R& result) {
  TError first = oprot->WriteMessageBegin(method, T_REPLY, seqId);
  TError e = result.Write(oprot);
  if (!first) first = e;
  e = oprot->WriteMessageEnd();
  if (!first) first = e;
  e = oprot->Flush();
  if (!first) first = e;
  if (first) return {false, first};
  return {true, TError()};
}

}  // namespace

""")
    for name, args, res in METHODS:
        cls = "thriftServiceProcessor" + name
        a = "ThriftService%sArgs" % name
        r = "ThriftService%sResult" % name
        o.append("class %s final : public ThriftServiceProcessorFunction {\n public:\n" % cls)
        o.append("  explicit %s(ThriftService& handler) : handler(handler) {}\n" % cls)
        o.append("  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {\n")
        o.append("    %s args;\n    TError err = args.Read(iprot);\n" % a)
        for fid, t, n in args:
            if t in RECORD_NAMES:
                o.append("    if (!err && !args.%s) err = MissingArgument(%s, %s);\n" % (n, cstr(tag(a)), cstr(n)))
        o.append("    if (err) return RefuseArguments(%s, seqId, iprot, oprot, err);\n" % cstr(name))
        if res in ("i32", "string"):
            o.append("    %s ret{};\n" % ctype(res))
        else:
            o.append("    std::optional<%s> ret;\n" % ctype(res))
        call = []
        for fid, t, n in args:
            call.append(("*args." + n) if t in RECORD_NAMES else ("args." + n))
        call.append("&ret")
        o.append("    Error herr = handler.%s(%s);\n" % (name, ", ".join(call)))
        o.append("    if (herr) return InternalError(%s, seqId, oprot, herr);\n" % cstr(name))
        o.append("    %s result;\n    result.Success = std::move(ret);\n" % r)
        o.append("    return SendReply(%s, seqId, oprot, result);\n  }\n\n private:\n  ThriftService& handler;\n};\n\n" % cstr(name))
    o.append("ThriftServiceProcessor::ThriftServiceProcessor(ThriftService& handler) : handler(handler) {\n")
    for name, args, res in METHODS:
        o.append("  processorMap.emplace(%s, std::make_unique<thriftServiceProcessor%s>(handler));\n" % (cstr(name), name))
    o.append("}\n\n")
    o.append("const std::vector<std::string>& ThriftServiceProcessor::MethodNames() {\n"
             "  static const std::vector<std::string> names = {\n")
    for name, args, res in METHODS:
        o.append("      %s,\n" % cstr(name))
    o.append("  };\n  return names;\n}\n\n")
    o.append("""ProcessResult ThriftServiceProcessor::Process(TProtocol* iprot, TProtocol* oprot) {
  std::string name;
  int8_t type = 0;
  int32_t seqId = 0;
  // The message type is not examined: any message naming a method is a call.
  if (TError e = iprot->ReadMessageBegin(&name, &type, &seqId)) return {false, e};
  auto it = processorMap.find(name);
  if (it != processorMap.end()) return it->second->Process(seqId, iprot, oprot);
  (void)iprot->Skip(T_STRUCT);
  (void)iprot->ReadMessageEnd();
  TApplicationException x;
  x.type = kAppUnknownMethod;
  x.message = "Unknown function " + name;
  SendException(oprot, name, seqId, x);
  return {false, x.AsError()};
}

std::unique_ptr<ThriftServiceProcessor> NewThriftServiceProcessor(ThriftService& handler) {
  return std::make_unique<ThriftServiceProcessor>(handler);
}

}  // namespace RPCService
""")
    return "".join(o)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = os.path.join(root, "src", "thriftservice", "RPCService")
    files = {
        "ttypes.h": gen_ttypes_h(),
        "ttypes.cpp": gen_ttypes_cpp(),
        "thriftservice.h": gen_service_h(),
        "thriftservice.cpp": gen_service_cpp(),
    }
    for fn, text in files.items():
        with open(os.path.join(out, fn), "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
