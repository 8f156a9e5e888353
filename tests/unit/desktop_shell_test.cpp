/*
 * Tests the pure helpers of the desktop shell. classify_navigation sends a URI to the window, to
 * the system browser, or blocks it, judged against the page's own origin; url_origin reduces a URL
 * to its scheme, host and port; case_insensitive_glob turns an extension into a file-dialog
 * pattern; and with_default_extension completes a chosen save path.
 */
#include <gtest/gtest.h>

#include "platform/desktop_shell.hpp"

namespace vantora::platform {
namespace {

TEST(DesktopShell, NavigationStaysInTheWindowOnlyWithinThePagesOrigin) {
    // The page's origin is scheme, host and port only; the query with its token plays no part in
    // matching.
    const std::string page = "http://127.0.0.1:41234/?token=abc";
    struct Case {
        const char* uri;
        NavigationTarget target;
    };
    // Only the same scheme, host and port (scheme compared without regard to case), or
    // about:blank, stays in the window. Other http, https and mailto targets go to the browser, as
    // does the URI whose userinfo holds a second @ and so names another host. File, javascript,
    // data and unknown schemes, a scheme without an authority, empty text and relative paths are
    // blocked.
    const Case cases[] = {
        {"http://127.0.0.1:41234/projects", NavigationTarget::Window},
        {"HTTP://127.0.0.1:41234/studio?projectId=p#x", NavigationTarget::Window},
        {"about:blank", NavigationTarget::Window},
        // Another port of the same host is another origin.
        {"http://127.0.0.1:41235/", NavigationTarget::SystemBrowser},
        {"http://localhost:41234/", NavigationTarget::SystemBrowser},
        {"https://127.0.0.1:41234/", NavigationTarget::SystemBrowser},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", NavigationTarget::SystemBrowser},
        {"http://user@127.0.0.1:41234@evil.example/", NavigationTarget::SystemBrowser},
        {"mailto:support@example.com", NavigationTarget::SystemBrowser},
        {"file:///etc/passwd", NavigationTarget::Blocked},
        {"javascript:alert(1)", NavigationTarget::Blocked},
        {"data:text/html,<b>x</b>", NavigationTarget::Blocked},
        {"vantora-custom://x", NavigationTarget::Blocked},
        {"https:/no-authority", NavigationTarget::Blocked},
        {"", NavigationTarget::Blocked},
        {"/relative/path", NavigationTarget::Blocked},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_navigation(c.uri, page), c.target) << c.uri;
    }
}

TEST(DesktopShell, UrlOriginIsSchemeHostAndPortInLowerCase) {
    struct Case {
        const char* url;
        const char* origin;
    };
    // Scheme and host are lowercased; userinfo, path, query and fragment are dropped; a port
    // appears only when written. mailto, about, an empty host, text with no scheme, and a scheme
    // starting with a digit all give an empty string.
    const Case cases[] = {
        {"http://127.0.0.1:41234/?token=abc", "http://127.0.0.1:41234"},
        {"HTTPS://Example.COM/Path", "https://example.com"},
        {"http://host?query", "http://host"},
        {"http://host#fragment", "http://host"},
        {"http://user:pw@host:8080/x", "http://host:8080"},
        {"mailto:a@b.c", ""},
        {"about:blank", ""},
        {"http://", ""},
        {"no scheme", ""},
        {"1http://host/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url_origin(c.url), c.origin) << c.url;
    }
}

TEST(DesktopShell, ExtensionGlobsMatchAnyLetterCase) {
    // Each letter becomes a bracket pair of both cases and digits stay as they are, so "mp4" gives
    // [mM][pP]4; an empty extension leaves just "*.".
    EXPECT_EQ(case_insensitive_glob("mp4"), "*.[mM][pP]4");
    EXPECT_EQ(case_insensitive_glob("webm"), "*.[wW][eE][bB][mM]");
    EXPECT_EQ(case_insensitive_glob("JPEG"), "*.[jJ][pP][eE][gG]");
    EXPECT_EQ(case_insensitive_glob(""), "*.");
}

TEST(DesktopShell, SavedNamesGetTheFilterExtensionOnlyWhenTheyHaveNone) {
    struct Case {
        const char* chosen;
        const char* extension;
        const char* saved;
    };
    // The extension is added only when the last name has none. An existing extension of any kind
    // or case is kept, a dot in a directory name does not count, and an empty extension or a path
    // ending in a slash leaves the input unchanged.
    const Case cases[] = {
        {"/home/u/Videos/clip", "mp4", "/home/u/Videos/clip.mp4"},
        {"/home/u/Videos/clip.mp4", "mp4", "/home/u/Videos/clip.mp4"},
        {"/home/u/Videos/clip.MOV", "mp4", "/home/u/Videos/clip.MOV"},
        {"/home/u/my.videos/clip", "mp4", "/home/u/my.videos/clip.mp4"},
        {"/home/u/Videos/short 1 final", "mp4", "/home/u/Videos/short 1 final.mp4"},
        {"/home/u/Videos/clip", "", "/home/u/Videos/clip"},
        {"/home/u/Videos/", "mp4", "/home/u/Videos/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(with_default_extension(c.chosen, c.extension).string(), c.saved) << c.chosen;
    }
}

}  // namespace
}  // namespace vantora::platform
