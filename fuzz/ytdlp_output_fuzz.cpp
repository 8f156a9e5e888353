// yt-dlp's output lines during a download and the title it prints: progress stays inside the
// download's share of the bar and the file name made from a title is one a folder can hold.
#include <cmath>
#include <string_view>

#include "fuzz_support.hpp"
#include "services/youtube/youtube_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantora;
    const auto text = fuzz::as_text(data, size);
    std::string gathered;
    for (auto line : fuzz::lines_of(text)) {
        const auto report = youtube::read_line(line);
        if (report.progress_percent) {
            const double p = *report.progress_percent;
            fuzz::expect((p >= 15 && p <= 90) || p == 92, "download progress within its share", line);
            fuzz::expect(!report.message.empty(), "progress comes with a message", line);
        }
        if (report.error) youtube::append_error(gathered, *report.error);
    }
    (void)youtube::download_failed(gathered);

    auto title = youtube::title_from_query(0, text, {});
    fuzz::expect(title.has_value() && !title->empty(), "a finished query always gives a title");
    const auto name = youtube::file_name_for_title(*title);
    fuzz::expect(name.ends_with(".mp4"), "the file name ends in .mp4", name);
    fuzz::expect(name.find_first_of("<>:\"/\\|?*") == std::string::npos, "the file name has no reserved character",
                 name);
    return 0;
}
