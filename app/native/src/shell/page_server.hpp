#pragma once

// The web context of the run and the pages it serves. Every web view of the program is made in
// its one context, which serves the embedded page table under the program's own origin,
// <kPageScheme>://<kPageHost>/<path>: the file at that path with its content type and, for a
// document, the configured content security policy in its header. A path the table does not hold
// fails as not found. The pages' local storage (their preferences) lives in the user's data and
// cache folders under the application id, so it lasts across runs.

#include "config/app_config.hpp"

#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace veltrane {

class PageServer {
public:
    // Serves the pages of `context`, which outlives the server.
    explicit PageServer(const AppContext& context);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    WebKitWebContext* web_context() const { return web_context_; }

private:
    static void on_page_request(WebKitURISchemeRequest* request, gpointer self);

    const AppContext& context_;
    WebKitWebContext* web_context_ = nullptr;
};

// The address of the embedded page `page` ("index.html") under the program's own origin.
std::string page_address(std::string_view page);

// Whether `uri` is a document of the embedded pages, under the program's own origin.
bool is_page_uri(std::string_view uri);

} // namespace veltrane
