// What a browser needs in place of the window's native facilities: the upload body between the
// connection and the import, the save-as header of a download, the chooser's bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bridge/content_type.hpp"
#include "bridge/page_presence.hpp"
#include "bridge/upload_body.hpp"
#include "lib/start_mode.hpp"
#include "platform/browser_window.hpp"
#include "services/projects/folder_browser.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

// Byte i is (i * 131 + i / 7) & 0xff, e.g. i = 8 gives 1049 & 0xff = 25, so a lost, repeated or
// reordered chunk changes the string.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return bytes;
}

// Reads the whole body with buffers of `chunk` bytes; the error, if the body broke off.
std::pair<std::string, std::error_code> drain(UploadBody& body, std::size_t chunk) {
    std::string got;
    std::vector<std::byte> buffer(chunk);
    while (true) {
        // read_full yields either an error or a count; the error returns what was gathered so far,
        // and a count of zero is the clean end.
        auto n = body.read_full(buffer);
        if (!n) return {got, n.error()};
        if (*n == 0) return {got, {}};
        // Only the last read may come short.
        got.append(reinterpret_cast<const char*>(buffer.data()), *n);
    }
}

// The cases cover a large body, push chunks (777) that do not divide the capacity (1000), a body
// smaller than one read (5 bytes, reads of 3), and an empty body that only finishes.
TEST(UploadBody, PassesEveryByteInOrderThroughASmallBuffer) {
    struct Case {
        std::size_t size, capacity, push, read;
    };
    for (const auto& c : std::vector<Case>{{1 << 20, 4096, 4096, 65536}, {100'003, 1000, 777, 1 << 16}, {5, 2, 1, 3}, {0, 16, 4, 8}}) {
        const std::string data = pattern(c.size);
        UploadBody body(c.size, c.capacity);
        // push waits for room once capacity bytes are buffered, so the writer needs its own thread
        // while this one drains.
        std::thread pusher([&] {
            for (std::size_t at = 0; at < data.size(); at += c.push) {
                ASSERT_TRUE(body.push(data.data() + at, std::min(c.push, data.size() - at)));
            }
            // finish(true) marks a complete end; without it the drain would wait instead of seeing
            // a zero-length read.
            body.finish(true);
        });
        auto [got, error] = drain(body, c.read);
        // Joined only after draining, because the pusher may still be waiting for room until the
        // reader takes bytes.
        pusher.join();
        EXPECT_FALSE(error) << c.size;
        EXPECT_EQ(got, data) << c.size << " bytes through " << c.capacity;
        EXPECT_EQ(body.size(), c.size);
    }
}

// Bytes arrive one at a time, yet read_full waits until the 4-byte buffer is full, so 10 bytes
// come back as 4, 4, 2 and then 0.
TEST(UploadBody, ReadsFillTheBufferUnlessTheBodyEnds) {
    UploadBody body(10, 64);
    std::thread pusher([&] {
        for (char c : std::string("abcdefghij")) ASSERT_TRUE(body.push(&c, 1));
        body.finish(true);
    });
    std::vector<std::byte> buffer(4);
    std::vector<std::size_t> sizes;
    // An error also ends the loop, and then the trailing 0 would be missing from sizes.
    while (auto n = body.read_full(buffer)) {
        sizes.push_back(*n);
        if (*n == 0) break;
    }
    pusher.join();
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 4, 2, 0}));
}

TEST(UploadBody, ABreakDeliversWhatCameAndThenFails) {
    // Declared 1000 bytes, but finish(false) comes after 10: the 10 bytes arrive as 4, 4, 2, then
    // connection_aborted.
    UploadBody body(1000, 64);
    std::thread pusher([&] {
        ASSERT_TRUE(body.push("0123456789", 10));
        body.finish(false);
    });
    auto [got, error] = drain(body, 4);
    pusher.join();
    EXPECT_EQ(got, "0123456789");
    EXPECT_EQ(error, std::errc::connection_aborted);
}

TEST(UploadBody, ClosingReleasesAConnectionWaitingForRoom) {
    // No declared size and room for 8 bytes, so a 1000-byte push stops after 8 and waits.
    UploadBody body(std::nullopt, 8);
    // Starts true so the assertion proves push returned false rather than never setting it.
    bool pushed = true;
    std::thread pusher([&] {
        const std::string data = pattern(1000);
        pushed = body.push(data.data(), data.size());  // waits: nobody reads
    });
    // Gives the pusher time to fill the 8 bytes and block before close.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    body.close();
    pusher.join();
    EXPECT_FALSE(pushed);
    // Once closed, a push is refused at once.
    EXPECT_FALSE(body.push("x", 1));
    // What was buffered still comes out; a closed body never reads as a complete one.
    auto [got, error] = drain(body, 4);
    EXPECT_EQ(got, pattern(8));
    EXPECT_EQ(error, std::errc::connection_aborted);
}

TEST(PagePresence, GoneOnlyAfterTheGraceFollowingAConnection) {
    using namespace std::chrono_literals;
    // The clock is never read: every observation carries its own time from this zero point.
    const PagePresence::Clock::time_point t0{};
    struct Step {
        std::chrono::seconds at;
        std::size_t open;
        bool gone;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Gone requires an earlier connection, zero open pages and the full grace since the count last
    // fell to zero: closed at 5 s, gone at 20 s; a return at 12 s restarts it, so 31 s leads to 46
    // s.
    for (const auto& c : std::vector<Case>{
             {"never connected, however long", {{0s, 0, false}, {60s, 0, false}, {600s, 0, false}}},
             {"connected, then closed for the grace", {{0s, 1, false}, {5s, 0, false}, {19s, 0, false}, {20s, 0, true}}},
             {"a reload comes back in time", {{0s, 1, false}, {5s, 0, false}, {12s, 1, false}, {30s, 1, false}, {31s, 0, false}, {45s, 0, false}, {46s, 0, true}}},
             {"two tabs, one closed", {{0s, 2, false}, {5s, 1, false}, {60s, 1, false}}},
         }) {
        // 15 seconds of grace.
        PagePresence presence(15s);
        for (const auto& step : c.steps) {
            presence.observe(step.open, t0 + step.at);
            EXPECT_EQ(presence.gone(t0 + step.at), step.gone) << c.name << " at " << step.at.count() << " s";
        }
    }
}

TEST(StartMode, FlagsThenTheNativeWindowThenABrowser) {
    struct Case {
        bool serve, browser, display, native;
        StartMode mode;
    };
    // The serve flag wins, then the browser flag (even with no display); otherwise a display with
    // native support gives the native window, a display without it a browser window, and no
    // display Serve.
    for (const auto& c : std::vector<Case>{{true, false, true, true, StartMode::Serve},
                                           {false, true, true, true, StartMode::BrowserWindow},
                                           {false, true, false, true, StartMode::BrowserWindow},
                                           {false, false, true, true, StartMode::Window},
                                           {false, false, false, true, StartMode::Serve},
                                           {false, false, true, false, StartMode::BrowserWindow},
                                           {false, false, false, false, StartMode::Serve}}) {
        EXPECT_EQ(choose_start_mode(c.serve, c.browser, c.display, c.native), c.mode)
            << c.serve << c.browser << c.display << c.native;
    }
}

TEST(AppWindowArguments, AppModeWithItsOwnProfileAndNoFirstRun) {
    const auto args = platform::app_window_arguments("http://127.0.0.1:5/?token=ab", "/home/ana/.local/share/Vantora/BrowserWindow");
    // Checked first so indexing args[0] and args[1] stays in range; only those two positions are
    // fixed, the other two flags may be anywhere.
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ(args[0], "--app=http://127.0.0.1:5/?token=ab");
    EXPECT_EQ(args[1], "--user-data-dir=/home/ana/.local/share/Vantora/BrowserWindow");
    EXPECT_NE(std::find(args.begin(), args.end(), "--no-first-run"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "--no-default-browser-check"), args.end());
}

TEST(AttachmentDisposition, NamesTheFileSafely) {
    struct Case {
        std::string name;
        std::string expected;
    };
    for (const auto& c : std::vector<Case>{
             {"short_1.mp4", R"(attachment; filename="short_1.mp4"; filename*=UTF-8''short_1.mp4)"},
             {"My clip (1).mp4", R"(attachment; filename="My clip (1).mp4"; filename*=UTF-8''My%20clip%20%281%29.mp4)"},
             {"日本.mp4", R"(attachment; filename="______.mp4"; filename*=UTF-8''%E6%97%A5%E6%9C%AC.mp4)"},
             {"a\"b\r\nX-Evil: 1.mp4", R"(attachment; filename="a_b__X-Evil: 1.mp4"; filename*=UTF-8''a%22b%0D%0AX-Evil%3A%201.mp4)"},
             {"../../etc/passwd", R"(attachment; filename="passwd"; filename*=UTF-8''passwd)"},
             {"..\\x.mp4", R"(attachment; filename="x.mp4"; filename*=UTF-8''x.mp4)"},
             {"", R"(attachment; filename="stored.mp4"; filename*=UTF-8''stored.mp4)"},
             {"dir/", R"(attachment; filename="download"; filename*=UTF-8''download)"},
         }) {
        // The stored path supplies the fallback name for an empty input.
        EXPECT_EQ(bridge::attachment_disposition(c.name, "/w/p/Shorts/stored.mp4"), c.expected) << c.name;
    }
}

TEST(ChooserRoots, InsideMeansTheRootOrBelowIt) {
    const std::vector<ChooserRoot> roots{{"Home", "/home/ana"}, {"Workspace", "/data/Vantora"}};
    struct Case {
        const char* path;
        bool inside;
    };
    // Matching is by whole path components: a sibling whose name only extends a root's name, and
    // the parents of a root, are outside.
    for (const auto& c : std::vector<Case>{{"/home/ana", true},
                                           {"/home/ana/Videos/2024", true},
                                           {"/data/Vantora/p1", true},
                                           {"/home/anabel", false},
                                           {"/home", false},
                                           {"/", false},
                                           {"/data/VantoraX", false},
                                           {"/etc/passwd", false}}) {
        EXPECT_EQ(inside_roots(c.path, roots), c.inside) << c.path;
    }
}

// Builds a home root with nested, image-holding and hidden folders plus a folder outside it, then
// three links: a folder link leading outside, a folder link back into home, and a file link to the
// outside image.
class ChooserFolder : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = dir_.path() / "home";
        outside_ = dir_.path() / "outside";
        for (const auto& folder : {home_ / "Videos" / "Trips", home_ / "Pictures", home_ / ".cache", outside_ / "secret"}) {
            fs::create_directories(folder);
        }
        for (const auto& file : {home_ / "Pictures" / "sky.PNG", home_ / "Pictures" / "notes.txt", home_ / "Pictures" / "b.jpg",
                                 outside_ / "secret" / "x.png"}) {
            vantora::testing::write_file(file, "x");
        }
        std::error_code ec;
        fs::create_directory_symlink(outside_ / "secret", home_ / "Pictures" / "linked-out", ec);
        // Each link is tried only while the previous one worked, so ec keeps the first failure.
        if (!ec) fs::create_directory_symlink(home_ / "Videos", home_ / "Pictures" / "linked-in", ec);
        if (!ec) fs::create_symlink(outside_ / "secret" / "x.png", home_ / "Pictures" / "out.png", ec);
        // Without symbolic links the fixture cannot be built, so each test is skipped.
        if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
        // The root is kept canonical so it compares with the canonical paths the listing returns.
        roots_ = {{"Home", fs::canonical(home_)}};
    }

    vantora::testing::TempDir dir_;
    fs::path home_, outside_;
    std::vector<ChooserRoot> roots_;
};

TEST_F(ChooserFolder, ListsNamesOfFoldersAndImagesInsideTheRootsOnly) {
    // Links are judged by their targets: linked-in stays because it leads back into home,
    // linked-out and out.png are dropped, notes.txt is not an image, and the uppercase extension
    // of sky.PNG is accepted.
    auto listing = list_chooser_folder(roots_, (home_ / "Pictures").string(), true);
    ASSERT_TRUE(listing) << listing.error().message;
    EXPECT_EQ(listing->folders, (std::vector<std::string>{"linked-in"}));
    EXPECT_EQ(listing->images, (std::vector<std::string>{"b.jpg", "sky.PNG"}));
    EXPECT_EQ(listing->path, fs::canonical(home_ / "Pictures").string());
    EXPECT_EQ(listing->parent, fs::canonical(home_).string());

    // With images off, only folders are listed.
    auto folders_only = list_chooser_folder(roots_, (home_ / "Pictures").string(), false);
    ASSERT_TRUE(folders_only);
    EXPECT_TRUE(folders_only->images.empty());

    // No path lists the first root itself, which has no parent to go up to.
    auto top = list_chooser_folder(roots_, std::nullopt, false);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->folders, (std::vector<std::string>{"Pictures", "Videos"}));  // hidden ones left out
    EXPECT_EQ(top->parent, std::nullopt);
}

TEST_F(ChooserFolder, RefusesEveryWayOut) {
    // A missing path outside the roots reports not allowed rather than not found, so containment
    // is judged before existence.
    for (const auto& path : {outside_.string(), (home_ / "..").string(), (home_ / "Pictures" / "linked-out").string(), std::string("/"),
                             std::string("relative/path"), (outside_ / "missing").string()}) {
        auto listing = list_chooser_folder(roots_, path, true);
        ASSERT_FALSE(listing) << path;
        EXPECT_EQ(listing.error().code, "FOLDER_NOT_ALLOWED") << path;
    }
    // Only a missing path that would lie inside a root reports FOLDER_NOT_FOUND.
    auto missing = list_chooser_folder(roots_, (home_ / "gone").string(), false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "FOLDER_NOT_FOUND");
}

TEST_F(ChooserFolder, AChosenImageMustBeAnImageInside) {
    EXPECT_TRUE(chosen_image(roots_, (home_ / "Pictures" / "sky.PNG").string()));
    struct Case {
        fs::path path;
        const char* code;
    };
    // A link inside home that leads to an outside image is refused like the outside file itself,
    // while a text file or a folder inside is INVALID_IMAGE.
    for (const auto& c : std::vector<Case>{{home_ / "Pictures" / "out.png", "FOLDER_NOT_ALLOWED"},
                                           {outside_ / "secret" / "x.png", "FOLDER_NOT_ALLOWED"},
                                           {home_ / "Pictures" / "notes.txt", "INVALID_IMAGE"},
                                           {home_ / "Pictures", "INVALID_IMAGE"}}) {
        auto chosen = chosen_image(roots_, c.path.string());
        ASSERT_FALSE(chosen) << c.path;
        EXPECT_EQ(chosen.error().code, c.code) << c.path;
    }
}

}  // namespace
}  // namespace vantora
