// GalleryRoute: what a route of the gallery's table is handed (GalleryRoutes.cpp),
// and the query and path texts the routes and the handler read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/Message.h"

namespace webgallery {

// One request as a route sees it: the path's segments after "/api/" (empty
// for the page's files), the query string, the JSON body of a POST (an
// object; null for a GET) and the answer to fill. `id` is the catalogue id
// a pattern's {id} named, 0 when it names none.
struct Call {
  const platform::http::Request& r;
  const std::string& path;
  const std::string& query;
  const std::vector<std::string>& seg;
  const nlohmann::json& body;
  platform::http::Response* out;
  int64_t id;
};

// The value of `key` in a query string, decoded; empty when absent.
std::string QueryValue(const std::string& query, const std::string& key);

// A catalogue id: 1 to 2^31-1 written in digits.
bool ParseId(const std::string& s, int64_t* out);

// The path's segments between slashes ("a/b/" gives a, b).
std::vector<std::string> Segments(const std::string& path);

}  // namespace webgallery
