#pragma once

// The file the main page's document comes from, as the page's calls tell it, and the file a main
// page that lost its web process comes back with.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// How long a page that came back with its document's file has to keep that file on screen,
// counted from its first frame drawn with it, before a further loss brings the file back once
// more. A file that brings the page down while it is opened or drawn is then not reopened a
// second time, however long its drawing takes: the analyst is not locked out.
inline constexpr std::chrono::seconds kReopenTrial{10};

class PageRecovery {
public:
    using Clock = std::chrono::steady_clock;

    // A load the page asked for has been answered. The page may still drop it, overtaken by other
    // work: it is the document's file once the page puts it in its recent list.
    void load_answered(std::string path);
    // The page put `path` at the head of its recent list: after a load, it does that only for the
    // load it kept, once it has rendered the file, before anything of it is drawn. True when the
    // page's drawing of `path` is now awaited (`drawn`): the reload kept the file on trial.
    bool remembered(std::string_view path);
    // The page has shown a frame drawn after it put `path` in its recent list: the trial of the
    // file the reload came back with starts, once.
    void drawn(std::string_view path, Clock::time_point now);
    // The document was written to `path`.
    void saved(std::string path);
    // The page started an untitled document.
    void untitled();

    // The page died. `waiting` is the path its reload is to be handed (a file handed over while
    // no page was there, or what the last loss gave a reload that did not live to take it).
    // Gives the path the reload is handed instead: a file handed over, else the document's file.
    // A page that came back with its document's file and died again before it had drawn that
    // file, or within `kReopenTrial` of drawing it, comes back untitled, and its document is
    // untitled from then on.
    std::optional<std::string> lost(std::optional<std::string> waiting, Clock::time_point now);

    const std::optional<std::string>& document() const { return document_; }

private:
    void end_trial();

    std::optional<std::string> document_;
    std::optional<std::string> answered_load_; // not yet known to be kept
    // The document's file that the last loss handed to the reload, while it is on trial.
    std::optional<std::string> reopened_;
    bool reopened_kept_ = false;                      // the reload put it in its recent list
    std::optional<Clock::time_point> reopened_drawn_; // since when the reload shows it
};

} // namespace veltrane
