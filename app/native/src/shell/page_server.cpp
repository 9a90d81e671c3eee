/*
 * Sets up one web context with storage folders of its own and answers the requests for the
 * program's page scheme from the embedded pages. The addresses it builds and the ones it
 * recognises come from the same origin string, so they agree. Each request is finished once,
 * either with an error or with a response holding the body and its headers.
 */
#include "shell/page_server.hpp"

#include "config/page_serving.hpp"

#include <libsoup/soup.h>

namespace veltrane {

namespace {

std::string page_origin() {
    return std::string(kPageScheme) + "://" + kPageHost;
}

} // namespace

std::string page_address(std::string_view page) {
    return page_origin() + "/" + std::string(page);
}

bool is_page_uri(std::string_view uri) {
    // The slash after the host is part of the match: without it a longer host name that begins
    // with the same text would pass too.
    return uri.starts_with(page_origin() + "/");
}

PageServer::PageServer(const AppContext& context) : context_(context) {
    // Local storage keeps the pages' preferences across runs only with explicit folders.
    const std::string& id = context_.application_id;
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    web_context_ = webkit_web_context_new_with_website_data_manager(data);
    // The context keeps its own reference to the data manager, so this one can go.
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(web_context_, kPageScheme, on_page_request, this,
                                           nullptr);
}

PageServer::~PageServer() {
    g_object_unref(web_context_);
}

void PageServer::on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* self = static_cast<const PageServer*>(data);
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    auto served =
        serve_page_request(self->context_.pages, self->context_.security.content_security_policy,
                           path != nullptr ? path : "/");
    // The request must be finished here as well, or the load would stay waiting for an answer.
    if (!served) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const auto size = static_cast<gint64>(served->body.size());
    // g_bytes_new copies the body, so the stream can still be read after this function returns and
    // `served` is gone.
    GBytes* bytes = g_bytes_new(served->body.data(), served->body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
    // Present only when the page table gave a policy for this path; otherwise the header is left
    // out.
    if (served->content_security_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    served->content_security_policy->c_str());
    }
    // The response takes over the headers, so they are not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

} // namespace veltrane
