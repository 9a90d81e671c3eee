#pragma once

// Policy hash sources for the tests. The fixture pages' sources are digests worked out once
// outside the program (`openssl dgst -sha256 -binary | base64`); the page build changes with every
// page edit, so its sources are worked out here, through GLib's hexadecimal digest rather than the
// generator's raw one, and checked against the fixed digests in page_config_test.

#include <cstddef>
#include <glib.h>
#include <string>

namespace veltrane::test_policy {

// The fixture files under data/dist and the inline script of its index.html.
inline const std::string kAppScriptSource = "'sha256-auNwsurwum3TT32D5UonGgF07z7E49jNKvyUBAjKyIk='";
inline const std::string kHelpScriptSource =
    "'sha256-38UnJM4o16plVAzC0sT/6V3Ou62eri/KxCHK4JyUNEo='";
inline const std::string kThemeBootSource = "'sha256-YrtH43Gl4n9D1m/EG9/PygjXseHzYQfYrTF5Zy1QL+s='";
inline const std::string kInlineScriptSource =
    "'sha256-tnJBpyVfmdc0yBzZRDNDVdcmQrLEWNv1fGGeJJzQM9E='";

// 'sha256-' + Base64 of the digest of `bytes`, quoted as a policy source.
inline std::string sha256_source(const std::string& bytes) {
    gchar* hex = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    guchar digest[32];
    for (std::size_t i = 0; i < sizeof digest; ++i) {
        digest[i] = static_cast<guchar>(g_ascii_xdigit_value(hex[2 * i]) * 16 +
                                        g_ascii_xdigit_value(hex[2 * i + 1]));
    }
    g_free(hex);
    gchar* encoded = g_base64_encode(digest, sizeof digest);
    std::string source = std::string("'sha256-") + encoded + "'";
    g_free(encoded);
    return source;
}

} // namespace veltrane::test_policy
