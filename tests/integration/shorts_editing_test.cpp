// Editing finished shorts through the loopback bridge, with real FFmpeg: a project holding a
// generated video, shorts rendered from it with render_short, and shorts.json.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "integration/processing_support.hpp"
#include "platform/desktop_shell.hpp"
#include "services/captions/ass_writer.hpp"
#include "services/shorts/short_captions.hpp"
#include "services/shorts/short_render.hpp"
#include "services/shorts/shorts_catalog.hpp"
#include "services/shorts/shorts_editing.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::BridgeClient;
using testing::BridgeReply;
using testing::EnvOverride;
using testing::read_file;
using testing::TempDir;
using testing::processing::changed_pixels;
using testing::processing::Clip;
using testing::processing::clip;
using testing::processing::Event;
using testing::processing::EventLog;
using testing::processing::grey_frame;
using testing::processing::probe_facts;
using testing::processing::system_tools;

// The bridge and every client in this file share this token.
constexpr const char* kToken = "shorts-editing-test-token-0123456789";
// Real FFmpeg, called directly only to render the suite's shared short.
const fs::path kFfmpeg = "/usr/bin/ffmpeg";
// Edit files are short_001_edit_ followed by digits, with an optional _N suffix, e.g.
// short_001_edit_123.mp4 or short_001_edit_123_2.mp4.
const std::regex kEditName(R"(short_001_edit_\d+(_\d+)?\.mp4)");

// The error_code overload ends the loop at once for a missing folder, giving an empty set instead
// of throwing.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

// Stands in for the desktop window's save dialog: answers with `answer` and records the request.
class ScriptedShell final : public platform::DesktopShell {
public:
    // An empty optional is the answer for a cancelled dialog. Tests replace it with a chosen path.
    platform::DialogAnswer<std::string> answer = std::optional<std::string>();
    // Each save request is kept so tests can check the dialog's title, suggested name and filter.
    std::vector<platform::SaveFileRequest> asked;

    // Window and picker members are not exercised here. The pickers answer with an error.
    void run(const platform::WindowSettings&, FileDropHandler) override {}
    void quit() override {}
    platform::DialogAnswer<std::string> pick_folder(const std::string&) override { return std::unexpected("unused"); }
    platform::DialogAnswer<std::vector<std::string>> pick_files(const platform::OpenFilesRequest&) override {
        return std::unexpected("unused");
    }
    // Locked because requests arrive from the bridge's handler threads.
    platform::DialogAnswer<std::string> save_file(const platform::SaveFileRequest& request) override {
        std::lock_guard lock(mutex_);
        asked.push_back(request);
        return answer;
    }

private:
    std::mutex mutex_;
};

// Holds the project, its imported video, and the first short make_project created.
struct ProjectShort {
    std::string project_id;
    fs::path folder;
    std::string video_id;
    GeneratedShort entry;
};

class ShortsEditing : public ::testing::Test {
protected:
    // One short of the tone clip (0.5 s to 2.5 s, 9:16, captions) and its base, rendered once.
    static void SetUpTestSuite() {
        // The rendered short and its base live here for the whole suite, so the FFmpeg render
        // happens once. TearDownTestSuite deletes it.
        media_ = new TempDir();
        // Captions are planned from source_lines and written as an ASS file at the short's
        // 1080×1920 size, then burned into the render below.
        const auto plan = plan_short_captions(source_lines(), "bold-center");
        ASSERT_TRUE(write_ass_captions(*media_ / "short_001_2s.ass", plan.subtitle_lines, "bold-center", "english",
                                       1080, 1920, std::nullopt)
                        .has_value());
        auto rendered = render_short(kFfmpeg, {.source = clip(Clip::Tone3),
                                               .start_sec = 0.5,
                                               .duration_sec = 2,
                                               .output = *media_ / "short_001_2s.mp4",
                                               .config = ShortsConfig{},
                                               .encoder = VideoEncoder::libx264(),
                                               .subtitle_file = *media_ / "short_001_2s.ass"});
        // A failed render stops the whole suite, since every test copies this file.
        ASSERT_TRUE(rendered.has_value()) << rendered.error().message;
        // The base starts as an exact copy of the rendered short, so clearing overlay text must
        // give back these bytes.
        fs::copy_file(*media_ / "short_001_2s.mp4", *media_ / "short_001_2s_base.mp4");
    }
    static void TearDownTestSuite() { delete media_; }

    // The same lines feed both the burned captions and the catalog entries, which keeps the stored
    // captions consistent with the video.
    static std::vector<CaptionLine> source_lines() { return {{0.2, 1.6, "hello big world"}}; }

    void SetUp() override {
        // Port 0 lets the bridge pick a free port, and the client connects to the one it reports.
        auto port = bridge_.start(0);
        ASSERT_TRUE(port.has_value()) << port.error().message;
        client_ = std::make_unique<BridgeClient>(*port, kToken);
    }
    void TearDown() override {
        // Background re-renders use the application; they must be over before it goes.
        ASSERT_TRUE(app_.context().state.jobs.wait_idle(std::chrono::minutes(2)));
        // The download test points shell at a local ScriptedShell that dies with the test body.
        // Resetting it here keeps the context from holding a dangling pointer.
        app_.context().shell = nullptr;
        bridge_.stop();
    }

    BridgeReply call(const std::string& command, std::optional<Json> input = std::nullopt) {
        return client_->call(command, std::move(input));
    }

    // A project with the tone clip as its video and `shorts` copies of the rendered short in Export
    // (short_00N_2s.mp4 and its base), recorded in shorts.json when `with_catalog`.
    ProjectShort make_project(const std::string& name, bool with_catalog = true, int shorts = 1) {
        // Projects are created through the bridge. Its reply carries the id and the folder path
        // used below.
        auto created = call("projects_create", Json{{"name", name}});
        EXPECT_TRUE(created.ok()) << created.body.dump();
        ProjectShort p;
        p.project_id = created.body["id"].get<std::string>();
        p.folder = created.body["path"].get<std::string>();

        // The video is written straight into the project config instead of imported. Its file is
        // copied into Original, where caption re-renders look for the source.
        ImportedVideo v;
        v.id = new_uuid_v4();
        v.originalFileName = "tone.mp4";
        v.storedFileName = v.id + ".mp4";
        v.relativePath = "Original/" + v.storedFileName;
        fs::create_directories(p.folder / "Original");
        fs::copy_file(clip(Clip::Tone3), p.folder / v.relativePath);
        v.absolutePath = (p.folder / v.relativePath).string();
        v.fileHash = "0";
        v.extension = "mp4";
        v.mimeType = "video/mp4";
        v.importedAt = now_rfc3339();
        v.processingStatus = "pending";
        // The config change goes through the shared file locks, like any other project write.
        auto saved = update_project(app_.context().state.file_locks, p.folder, [&](ProjectConfig& c) -> Result<void> {
            c.videos.push_back(v);
            return {};
        });
        EXPECT_TRUE(saved.has_value());
        p.video_id = v.id;

        std::vector<GeneratedShort> entries;
        for (int i = 0; i < shorts; ++i) {
            // Short i gets stem short_00{i+1}_2s (i = 1 gives short_002_2s), while clipIndex stays
            // zero-based.
            const std::string stem = fmt::format("short_{:03}_2s", i + 1);
            fs::create_directories(p.folder / "Export");
            fs::copy_file(*media_ / "short_001_2s.mp4", p.folder / "Export" / (stem + ".mp4"));
            fs::copy_file(*media_ / "short_001_2s_base.mp4", p.folder / "Export" / (stem + "_base.mp4"));
            GeneratedShort s;
            s.id = new_uuid_v4();
            s.videoId = v.id;
            s.clipIndex = static_cast<std::uint32_t>(i);
            s.fileName = stem + ".mp4";
            s.relativePath = "Export/" + s.fileName;
            s.absolutePath = (p.folder / "Export" / s.fileName).string();
            s.startSec = 0.5;
            s.endSec = 2.5;
            s.durationSec = 2;
            s.hotScore = 86.75;
            s.overlayText = "hello big world";
            s.captionStyle = "bold-center";
            s.baseAbsolutePath = (p.folder / "Export" / (stem + "_base.mp4")).string();
            // The catalog stores the planned display lines, while the ASS above was written from
            // subtitle_lines.
            s.captions = plan_short_captions(source_lines(), "bold-center").lines;
            s.renderConfig = ShortsConfig{};
            entries.push_back(s);
        }
        // Without a catalog the shorts exist only as Export files. Listing then rebuilds them, and
        // edits fail with "No shorts catalog.".
        if (with_catalog) {
            EXPECT_TRUE(save_video_shorts(app_.context().state.shorts_catalog, p.folder, v.id, entries).has_value());
        }
        // The front entry is taken, so callers must ask for at least one short.
        p.entry = entries.front();
        return p;
    }

    // A missing catalog or id records a failure and returns an empty entry, so the test goes on to
    // report other mismatches.
    GeneratedShort stored(const ProjectShort& p, const std::string& id) {
        auto loaded = load_shorts_catalog(p.folder);
        EXPECT_TRUE(loaded.has_value() && loaded->has_value());
        if (!loaded || !*loaded) return {};
        for (const auto& e : (*loaded)->entries) {
            if (e.id == id) return e;
        }
        ADD_FAILURE() << "no entry " << id;
        return {};
    }

    // Only shorts-short-updated events count. Background caption renders announce them, and text
    // edits announce none.
    std::vector<Event> updates() {
        std::vector<Event> out;
        for (auto& e : events_.all()) {
            if (e.name == "shorts-short-updated") out.push_back(e);
        }
        return out;
    }
    // A generous bound keeps a broken re-render from hanging the run; it is not a speed check.
    std::vector<Event> wait_updates(std::size_t count) {
        // 60000 rounds of 10 ms each wait at most ten minutes.
        for (int i = 0; i < 60000 && updates().size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return updates();
    }

    // Inline so the static needs no separate definition. It stays null until SetUpTestSuite runs.
    static inline TempDir* media_ = nullptr;
    TempDir home_;
    // Members initialize in declaration order: home_ exists before env_ reads it, and env_ is set
    // before app_ reads HOME. app_ is built before bridge_ and events_, which hold on to it.
    EnvOverride env_{{{"HOME", home_.path().string()},
                      {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                      {"XDG_DATA_HOME", (home_ / ".local" / "share").string()}}};
    Application app_{system_tools(), ApplicationOptions{.model_download = std::nullopt}};
    HttpBridge bridge_{app_.router(), app_.context(), app_.events(), {}, kToken};
    EventLog events_{app_.events()};
    // Created in SetUp once the bridge's port is known.
    std::unique_ptr<BridgeClient> client_;
};

TEST_F(ShortsEditing, ATextEditBurnsTheTextAndClearingItRestoresTheBaseVideo) {
    const auto p = make_project("Text");
    const fs::path short_file = p.entry.absolutePath;
    const std::string base_bytes = read_file(p.entry.baseAbsolutePath);

    auto burned = call("shorts_update_text",
                       Json{{"projectId", p.project_id}, {"shortId", p.entry.id}, {"overlayText", "My own words"}});
    ASSERT_TRUE(burned.ok()) << burned.body.dump();
    GeneratedShort expected = p.entry;
    expected.overlayText = "My own words";
    // The reply is the old entry with only overlayText changed. The text is burned into the same
    // file, under the same name and paths.
    EXPECT_EQ(burned.body, to_json(expected));
    EXPECT_EQ(stored(p, p.entry.id), expected);
    EXPECT_NE(read_file(short_file), base_bytes);
    // The burned file keeps the short's 1080×1920 H.264 video and AAC audio.
    const auto facts = probe_facts(short_file);
    EXPECT_EQ(facts.width, 1080);
    EXPECT_EQ(facts.height, 1920);
    EXPECT_EQ(facts.video_codec, "h264");
    EXPECT_EQ(facts.audio_codec, "aac");
    // At 1 s, more than 5 pixels differ from the base, so the text really is in the picture.
    EXPECT_GT(changed_pixels(grey_frame(p.entry.baseAbsolutePath, 1.0), grey_frame(short_file, 1.0)), 5u);
    // The overlay file and the temporary video are gone.
    EXPECT_EQ(names_in(p.folder / "Export"), (std::set<std::string>{"short_001_2s.mp4", "short_001_2s_base.mp4"}));

    auto cleared = call("shorts_update_text",
                        Json{{"projectId", p.project_id}, {"shortId", p.entry.id}, {"overlayText", "  \n\t "}});
    ASSERT_TRUE(cleared.ok()) << cleared.body.dump();
    EXPECT_EQ(cleared.body["overlayText"], "  \n\t ");
    EXPECT_EQ(read_file(short_file), base_bytes);
    EXPECT_EQ(read_file(p.entry.baseAbsolutePath), base_bytes);
    EXPECT_EQ(names_in(p.folder / "Export"), (std::set<std::string>{"short_001_2s.mp4", "short_001_2s_base.mp4"}));
    EXPECT_TRUE(updates().empty());  // text edits announce nothing
}

TEST_F(ShortsEditing, TextEditsOfTwoShortsAtOnceEachBurnTheirOwnText) {
    const auto p = make_project("Two texts", true, 2);
    auto loaded = load_shorts_catalog(p.folder);
    ASSERT_TRUE(loaded && *loaded);
    const auto entries = (*loaded)->entries;
    ASSERT_EQ(entries.size(), 2u);

    BridgeReply replies[2];
    std::thread second([&] {
        // The second edit uses its own client connection, so both requests are in flight at once.
        BridgeClient other(bridge_.port(), kToken);
        replies[1] = other.call("shorts_update_text", Json{{"projectId", p.project_id},
                                                           {"shortId", entries[1].id},
                                                           {"overlayText", "SECOND SHORT"}});
    });
    replies[0] = call("shorts_update_text",
                      Json{{"projectId", p.project_id}, {"shortId", entries[0].id}, {"overlayText", "first"}});
    second.join();
    ASSERT_TRUE(replies[0].ok()) << replies[0].body.dump();
    ASSERT_TRUE(replies[1].ok()) << replies[1].body.dump();
    EXPECT_EQ(stored(p, entries[0].id).overlayText, "first");
    EXPECT_EQ(stored(p, entries[1].id).overlayText, "SECOND SHORT");
    const auto a = grey_frame(entries[0].absolutePath, 1.0);
    const auto b = grey_frame(entries[1].absolutePath, 1.0);
    // Both shorts started from identical bytes, so differing frames show that each burned its own
    // text.
    EXPECT_GT(changed_pixels(a, b), 5u);  // each got its own text, not the other's
    // Neither burn leaves overlay or temporary files behind.
    EXPECT_EQ(names_in(p.folder / "Export"), (std::set<std::string>{"short_001_2s.mp4", "short_001_2s_base.mp4",
                                                                     "short_002_2s.mp4", "short_002_2s_base.mp4"}));
}

TEST_F(ShortsEditing, ATextEditWithoutItsBaseVideoFailsAndChangesNothing) {
    const auto p = make_project("No base");
    // Without the base there is nothing to burn the text onto.
    fs::remove(p.entry.baseAbsolutePath);
    const std::string before = read_file(p.entry.absolutePath);
    const std::string catalog = read_file(shorts_catalog_path(p.folder));
    auto reply =
        call("shorts_update_text", Json{{"projectId", p.project_id}, {"shortId", p.entry.id}, {"overlayText", "x"}});
    // The failure is reported as 400 NOT_FOUND. The short's video and the catalog keep their exact
    // bytes.
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.code(), "NOT_FOUND");
    EXPECT_EQ(reply.message(), "Base short video not found.");
    EXPECT_EQ(read_file(p.entry.absolutePath), before);
    EXPECT_EQ(read_file(shorts_catalog_path(p.folder)), catalog);
}

TEST_F(ShortsEditing, ACaptionEditRendersAnEditFileAndTheNextEditReplacesIt) {
    const auto p = make_project("Captions");
    const Json lines = Json::array({Json{{"startSec", 0.1}, {"endSec", 1.5}, {"text", "brand new words"}}});
    auto first = call("shorts_update_captions",
                      Json{{"projectId", p.project_id}, {"shortId", p.entry.id}, {"captions", lines}});
    ASSERT_TRUE(first.ok()) << first.body.dump();
    const std::string first_name = first.body["fileName"].get<std::string>();
    // The edit is written to a new file named for clip index 0, and the reply's paths point at it.
    EXPECT_TRUE(std::regex_match(first_name, kEditName)) << first_name;
    EXPECT_EQ(first.body["relativePath"], "Export/" + first_name);
    EXPECT_EQ(first.body["absolutePath"], (p.folder / "Export" / first_name).string());
    EXPECT_EQ(first.body["overlayText"], p.entry.overlayText);
    const auto first_entry = json::read_fields<GeneratedShort>(first.body).value();
    EXPECT_EQ(joined_caption_text(first_entry.captions), "brand new words");
    EXPECT_EQ(stored(p, p.entry.id), first_entry);
    // The edit's ASS file sits beside its video under the same stem.
    const fs::path first_ass = fs::path(first_entry.absolutePath).replace_extension(".ass");
    ASSERT_TRUE(fs::exists(first_ass));
    // The new words show up in capitals in the written ASS.
    EXPECT_NE(read_file(first_ass).find("BRAND"), std::string::npos);
    const auto facts = probe_facts(first_entry.absolutePath);
    EXPECT_EQ(facts.width, 1080);
    EXPECT_EQ(facts.height, 1920);
    EXPECT_EQ(facts.audio_codec, "aac");
    // Exactly one update event follows, and its payload is the same entry the reply returned.
    auto events = wait_updates(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, first.body);

    // Very likely within the same second: the second name still differs.
    auto second = call("shorts_update_captions",
                       Json{{"projectId", p.project_id}, {"shortId", p.entry.id}, {"captions", Json::array()}});
    ASSERT_TRUE(second.ok()) << second.body.dump();
    const std::string second_name = second.body["fileName"].get<std::string>();
    EXPECT_TRUE(std::regex_match(second_name, kEditName)) << second_name;
    EXPECT_NE(second_name, first_name);
    EXPECT_TRUE(second.body["captions"].empty());
    // The next caption edit deletes the previous edit's video and ASS.
    EXPECT_FALSE(fs::exists(first_entry.absolutePath));
    EXPECT_FALSE(fs::exists(first_ass));
    EXPECT_TRUE(fs::exists(p.folder / "Export" / second_name));
    // The generated files are never removed by edits.
    EXPECT_TRUE(fs::exists(p.entry.absolutePath));
    EXPECT_TRUE(fs::exists(p.entry.baseAbsolutePath));
    // Each caption edit announces itself, so two edits give two events.
    EXPECT_EQ(wait_updates(2).size(), 2u);
}

TEST_F(ShortsEditing, AnEditNameAlreadyInUseGetsANumberAppended) {
    const auto p = make_project("Taken names");
    // Names of every second the edit below may start in are taken already.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::set<std::string> taken;
    for (auto t = now; t < now + 600; ++t) {
        // edit_file_stem is given clip index 0 and a time in whole seconds.
        const std::string name = edit_file_stem(0, t) + ".mp4";
        testing::write_file(p.folder / "Export" / name, "someone else's");
        taken.insert(name);
    }
    auto reply = call("shorts_update_captions",
                      Json{{"projectId", p.project_id}, {"shortId", p.entry.id}, {"captions", Json::array()}});
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    const std::string name = reply.body["fileName"].get<std::string>();
    ASSERT_TRUE(name.ends_with("_2.mp4")) << name;
    // Dropping "_2.mp4" (6 characters) and adding ".mp4" must give one of the taken names: the
    // number is appended to the name that was in use.
    EXPECT_TRUE(taken.contains(name.substr(0, name.size() - 6) + ".mp4")) << name;
    // Files already holding those names are never overwritten.
    for (const auto& t : taken) EXPECT_EQ(read_file(p.folder / "Export" / t), "someone else's");
    EXPECT_GT(probe_facts(p.folder / "Export" / name).width, 0);
}

TEST_F(ShortsEditing, APositionIsClampedStoredAtOnceAndRenderedInTheBackground) {
    const auto p = make_project("Position");
    auto reply = call("shorts_update_caption_position",
                      Json{{"projectId", p.project_id}, {"shortId", p.entry.id}, {"posX", 150}, {"posY", -3}});
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    EXPECT_EQ(reply.body["renderConfig"]["captionPosX"], 100.0);
    EXPECT_EQ(reply.body["renderConfig"]["captionPosY"], 0.0);
    EXPECT_EQ(reply.body["fileName"], p.entry.fileName);

    auto events = wait_updates(1);
    ASSERT_EQ(events.size(), 1u);
    // The announced entry is the background render's result, under a new edit name.
    const auto rendered = json::read_fields<GeneratedShort>(events[0].payload).value();
    EXPECT_TRUE(std::regex_match(rendered.fileName, kEditName)) << rendered.fileName;
    EXPECT_EQ(caption_position(*rendered.renderConfig), (CaptionPosition{100, 0}));
    const std::string ass = read_file(fs::path(rendered.absolutePath).replace_extension(".ass"));
    // 100 % of 1080 is 1080 and 0 % of 1920 is 0, giving \pos(1080,0) with centre alignment.
    EXPECT_NE(ass.find(R"(\an5\pos(1080,0))"), std::string::npos) << ass;
    // The catalog is read only once the job queue is idle, and it must equal the announced entry.
    ASSERT_TRUE(app_.context().state.jobs.wait_idle(std::chrono::minutes(2)));
    EXPECT_EQ(stored(p, p.entry.id), rendered);
}

TEST_F(ShortsEditing, TwoQuickMovesEndWithTheLaterPositionAndOneEditFile) {
    const auto p = make_project("Two moves");
    const Json ids = {{"projectId", p.project_id}, {"shortId", p.entry.id}};
    Json first = ids, second = ids;
    first["posX"] = 150;
    first["posY"] = -3;
    second["posX"] = 20;
    second["posY"] = 30;
    ASSERT_TRUE(call("shorts_update_caption_position", first).ok());
    auto later = call("shorts_update_caption_position", second);
    ASSERT_TRUE(later.ok()) << later.body.dump();
    EXPECT_EQ(later.body["renderConfig"]["captionPosX"], 20.0);

    // The later move supersedes the earlier one's render (cancelled unless it was done already).
    ASSERT_TRUE(app_.context().state.jobs.wait_idle(std::chrono::minutes(2)));
    const GeneratedShort final_entry = stored(p, p.entry.id);
    EXPECT_EQ(caption_position(*final_entry.renderConfig), (CaptionPosition{20, 30}));
    // One or two updates, depending on whether the first render finished before the second move
    // superseded it.
    ASSERT_FALSE(updates().empty());
    EXPECT_LE(updates().size(), 2u);
    // The last announcement is the final stored entry.
    EXPECT_EQ(updates().back().payload, to_json(final_entry));
    std::set<std::string> edits;
    for (const auto& name : names_in(p.folder / "Export")) {
        if (name.find("_edit_") != std::string::npos) edits.insert(name);
    }
    const std::string stem = fs::path(final_entry.fileName).stem().string();
    // Only one set of edit files remains: a caption re-render writes its own _base.mp4 and .ass
    // beside the video.
    EXPECT_EQ(edits, (std::set<std::string>{stem + ".mp4", stem + "_base.mp4", stem + ".ass"}));
    // 20 % of 1080 and 30 % of 1920.
    EXPECT_NE(read_file(p.folder / "Export" / (stem + ".ass")).find(R"(\an5\pos(216,576))"), std::string::npos);
}

TEST_F(ShortsEditing, ACaptionEditWithoutTheProjectVideoFails) {
    const auto p = make_project("Video gone");
    // The imported video's only copy is removed, so a caption re-render has no source.
    fs::remove(p.folder / "Original" / (p.video_id + ".mp4"));
    const std::string catalog = read_file(shorts_catalog_path(p.folder));
    auto reply = call("shorts_update_captions",
                      Json{{"projectId", p.project_id}, {"shortId", p.entry.id}, {"captions", Json::array()}});
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.code(), "NOT_FOUND");
    EXPECT_EQ(reply.message(), "Original video not found — cannot re-render captions.");
    EXPECT_EQ(read_file(shorts_catalog_path(p.folder)), catalog);
    EXPECT_EQ(names_in(p.folder / "Export"), (std::set<std::string>{"short_001_2s.mp4", "short_001_2s_base.mp4"}));
    // A refused caption edit leaves the catalog and Export unchanged and announces nothing.
    EXPECT_TRUE(updates().empty());
}

TEST_F(ShortsEditing, EditsNeedTheCatalogAndTheShort) {
    const auto without = make_project("No catalog", false);
    const auto with = make_project("With catalog");
    struct Case {
        const ProjectShort* project;
        std::string short_id;
        const char* message;
    };
    // The two ways an edit can miss: no catalog at all, or a catalog without the short. All three
    // edit commands answer each one identically.
    const Case cases[] = {
        {&without, without.entry.id, "No shorts catalog."},
        {&with, "no-such-short", "Short not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Json ids = {{"projectId", c.project->project_id}, {"shortId", c.short_id}};
        Json text = ids, captions = ids, position = ids;
        text["overlayText"] = "x";
        captions["captions"] = Json::array();
        position["posX"] = 10;
        position["posY"] = 10;
        for (const auto& [command, input] : {std::pair{"shorts_update_text", text},
                                             std::pair{"shorts_update_captions", captions},
                                             std::pair{"shorts_update_caption_position", position}}) {
            auto reply = call(command, input);
            EXPECT_EQ(reply.status, 400) << command;
            EXPECT_EQ(reply.code(), "NOT_FOUND") << command;
            EXPECT_EQ(reply.message(), c.message) << command;
        }
    }
    // Failed edits never create a catalog.
    EXPECT_FALSE(fs::exists(shorts_catalog_path(without.folder)));

    auto unknown = call("shorts_update_text", Json{{"projectId", "nope"}, {"shortId", "x"}, {"overlayText", "x"}});
    // An unknown project is rejected with its own code.
    EXPECT_EQ(unknown.code(), "PROJECT_NOT_FOUND");
    // A missing posY is rejected as INVALID_ARGS, and so are captions sent as a string instead of
    // an array.
    auto bad = call("shorts_update_caption_position", Json{{"projectId", with.project_id}, {"shortId", "x"}, {"posX", 1}});
    EXPECT_EQ(bad.code(), "INVALID_ARGS");
    bad = call("shorts_update_captions", Json{{"projectId", with.project_id}, {"shortId", "x"}, {"captions", "none"}});
    EXPECT_EQ(bad.code(), "INVALID_ARGS");
}

TEST_F(ShortsEditing, TheListingFiltersByVideoOrRebuildsFromExport) {
    const auto without = make_project("Rebuilt", false);
    auto rebuilt = call("shorts_list", Json{{"projectId", without.project_id}});
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.body.dump();
    // The rebuilt listing has the same three keys in the same order as a stored catalog.
    EXPECT_EQ(testing::processing::keys_of(rebuilt.body), (std::vector<std::string>{"version", "updatedAt", "entries"}));
    EXPECT_EQ(rebuilt.body["version"], 1);
    ASSERT_EQ(rebuilt.body["entries"].size(), 1u);
    EXPECT_EQ(rebuilt.body["entries"][0]["id"], "short_001_2s");
    // Rebuilt entries carry an empty videoId. Duration 2 comes from the "_2s" in the name, and the
    // _base file is found beside the short.
    EXPECT_EQ(rebuilt.body["entries"][0]["videoId"], "");
    EXPECT_EQ(rebuilt.body["entries"][0]["durationSec"], 2.0);
    EXPECT_EQ(rebuilt.body["entries"][0]["baseAbsolutePath"], without.entry.baseAbsolutePath);

    const auto with = make_project("Stored");
    auto mine = call("shorts_list", Json{{"projectId", with.project_id}, {"videoId", with.video_id}});
    ASSERT_TRUE(mine.ok());
    ASSERT_EQ(mine.body["entries"].size(), 1u);
    EXPECT_EQ(mine.body["entries"][0], to_json(with.entry));
    auto other = call("shorts_list", Json{{"projectId", with.project_id}, {"videoId", "another-video"}});
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(other.body["entries"].empty());
    // A null videoId is treated like no filter and lists every entry.
    auto all = call("shorts_list", Json{{"projectId", with.project_id}, {"videoId", nullptr}});
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all.body["entries"].size(), 1u);
    // An empty id is a video like any other: only entries stored without one match it.
    auto empty_id = call("shorts_list", Json{{"projectId", with.project_id}, {"videoId", ""}});
    ASSERT_TRUE(empty_id.ok());
    EXPECT_TRUE(empty_id.body["entries"].empty()) << empty_id.body.dump();

    // A corrupt catalog makes the listing fail with PARSE_FAILED rather than rebuild, and the file
    // stays as it was.
    testing::write_file(shorts_catalog_path(with.folder), "{ not json");
    auto corrupt = call("shorts_list", Json{{"projectId", with.project_id}});
    EXPECT_EQ(corrupt.code(), "PARSE_FAILED");
    EXPECT_TRUE(corrupt.message().starts_with("Invalid shorts.json: ")) << corrupt.message();
    EXPECT_EQ(read_file(shorts_catalog_path(with.folder)), "{ not json");
}

TEST_F(ShortsEditing, DialogCommandsAnswerDialogUnavailableWithoutAWindow) {
    // No shell is set in this test, so both dialog commands fail before any dialog is opened.
    auto download = call("shorts_download", Json{{"sourcePath", "/tmp/x.mp4"}, {"fileName", "x.mp4"}});
    EXPECT_EQ(download.status, 400);
    EXPECT_EQ(download.code(), "DIALOG_UNAVAILABLE");
    auto pick = call("shorts_pick_background");
    EXPECT_EQ(pick.status, 400);
    EXPECT_EQ(pick.code(), "DIALOG_UNAVAILABLE");
}

TEST_F(ShortsEditing, DownloadCopiesTheShortWhereTheUserChose) {
    const auto p = make_project("Download", false);
    ScriptedShell shell;
    // TearDown clears this pointer before shell goes out of scope.
    app_.context().shell = &shell;
    TempDir elsewhere;
    const fs::path chosen = elsewhere / "my short.mp4";
    // An older file at the chosen path must be overwritten by the download.
    testing::write_file(chosen, "an older file");
    shell.answer = std::optional<std::string>(chosen.string());

    auto saved = call("shorts_download", Json{{"sourcePath", p.entry.absolutePath}, {"fileName", "short_001_2s.mp4"}});
    ASSERT_TRUE(saved.ok()) << saved.body.dump();
    // The reply is the path the user chose.
    EXPECT_EQ(saved.body, chosen.string());
    EXPECT_EQ(read_file(chosen), read_file(p.entry.absolutePath));
    // The dialog was asked once, with its title, the short's name as the suggestion, and an
    // MP4-only filter.
    ASSERT_EQ(shell.asked.size(), 1u);
    EXPECT_EQ(shell.asked[0].title, "Save short");
    EXPECT_EQ(shell.asked[0].suggested_name, "short_001_2s.mp4");
    EXPECT_EQ(shell.asked[0].filter.name, "MP4 Video");
    EXPECT_EQ(shell.asked[0].filter.extensions, std::vector<std::string>{"mp4"});

    // A missing source fails with COPY_FAILED and the system's error text. The earlier copy stays
    // intact and no partial file appears.
    auto missing = call("shorts_download", Json{{"sourcePath", (p.folder / "gone.mp4").string()}, {"fileName", "g.mp4"}});
    EXPECT_EQ(missing.code(), "COPY_FAILED");
    EXPECT_EQ(missing.message(), "Failed to save short: No such file or directory");
    EXPECT_EQ(read_file(chosen), read_file(p.entry.absolutePath));  // the earlier copy is intact
    EXPECT_EQ(names_in(elsewhere.path()), (std::set<std::string>{"my short.mp4"}));

    // An empty answer means the user cancelled: the call succeeds with a null body.
    shell.answer = std::optional<std::string>();
    auto cancelled = call("shorts_download", Json{{"sourcePath", p.entry.absolutePath}, {"fileName", "x.mp4"}});
    ASSERT_TRUE(cancelled.ok());
    EXPECT_TRUE(cancelled.body.is_null());
}

}  // namespace
}  // namespace vantora
