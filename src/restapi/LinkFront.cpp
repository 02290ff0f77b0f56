/*
 * Routes each request by one test, phonepage::Answers, which the thread choice and the serving
 * both ask, so the two agree on who handles a given request.
 */
#include "restapi/LinkFront.h"

#include "phonepage/PhonePage.h"

namespace restapi {

bool LinkFront::ServesOnIoThread(const Request& request) {
  return phonepage::Answers(request) || api_->ServesOnIoThread(request);
}

void LinkFront::Serve(const Request& request, platform::http::Response* response) {
  if (phonepage::Answers(request)) return phonepage::Serve(request, response);
  api_->Serve(request, response);
}

void LinkFront::Refuse(platform::http::Refusal why, platform::http::Response* response) {
  api_->Refuse(why, response);
}

}  // namespace restapi
