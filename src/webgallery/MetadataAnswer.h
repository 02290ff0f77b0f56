// The viewer's details of what the camera recorded: GET
// /api/files/<id>/metadata, answered from filemeta::FileMeta, also while an
// import runs. A file whose details cannot be read is answered 200 with
// "read": false and the reason in "why", in words for the page; an unknown
// id 404. The texts are the file's own: the page shows them as text.
#pragma once

#include <cstdint>

#include "platform/http/Message.h"

namespace filemeta {
class FileMeta;
}

namespace webgallery {

void ServeMetadata(filemeta::FileMeta* meta, int64_t fileId, platform::http::Response* out);

}  // namespace webgallery
