// The desktop window on Linux: a GTK 3 window holding a WebKitGTK web view that shows the
// bridge's page, with native file dialogs, file drops and link opening.
//
// Threads: everything GTK runs on the thread that called create_desktop_shell() (the GUI
// thread). Commands arrive on bridge worker threads; a dialog request is handed to the GUI thread
// through the default main context and the worker waits for its answer.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <iostream>
#include <mutex>

#include "platform/desktop_shell.hpp"

namespace vantora::platform {

namespace {

// Error texts returned to a dialog caller: the first when ask() finds the shell not accepting
// requests, the second when the window is gone before the dialog is answered.
constexpr std::string_view kNoWindow = "No Vantora window is open to show the dialog in.";
constexpr std::string_view kWindowClosed = "The Vantora window was closed before the dialog was answered.";

// The page's background while it loads, so the window never flashes white.
constexpr GdkRGBA kBackground{0.043, 0.051, 0.071, 1.0};

using DialogOutcome = std::expected<std::optional<std::vector<std::string>>, std::string>;

// One dialog a worker is waiting on. It is shared by the waiting worker, pending_ and the dialog
// widget's object data, so whichever path finishes first can settle it.
struct DialogRequest {
    enum class Kind { Folder, Open, Save } kind = Kind::Open;
    std::string title;
    FileFilter filter;
    bool multiple = false;
    std::string suggested_name;
    // The worker blocks on this promise's future in ask(). nullopt means cancelled or nothing
    // chosen, and an error string means no window.
    std::promise<DialogOutcome> answer;
};

// enable_shared_from_this lets queued GUI-thread calls hold only a weak reference, so a call that
// runs after the shell is gone is skipped.
class GtkDesktopShell final : public DesktopShell, public std::enable_shared_from_this<GtkDesktopShell> {
public:
    void run(const WindowSettings& settings, FileDropHandler on_file_drop) override;
    void quit() override;
    DialogAnswer<std::string> pick_folder(const std::string& title) override;
    DialogAnswer<std::vector<std::string>> pick_files(const OpenFilesRequest& request) override;
    DialogAnswer<std::string> save_file(const SaveFileRequest& request) override;

private:
    // Runs `fn(shell)` on the GUI thread if the shell still exists then.
    template <typename Fn>
    void on_gui_thread(Fn fn);

    // Blocks the calling worker thread until the GUI thread or run()'s final sweep settles the
    // request.
    DialogOutcome ask(std::shared_ptr<DialogRequest> request);
    // Answers a request once; later calls for the same request do nothing. Any thread.
    void settle(const std::shared_ptr<DialogRequest>& request, DialogOutcome outcome);
    // GUI thread only. It builds and shows the file chooser for the request, or settles it at once
    // when the window is already gone.
    void show_dialog(const std::shared_ptr<DialogRequest>& request);

    // The static GTK signal handlers get the shell as the raw `this` passed when each signal was
    // connected.
    static void on_dialog_response(GtkDialog* dialog, gint response, gpointer self);
    static void on_dialog_destroy(GtkWidget* dialog, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                      GtkSelectionData* data, guint info, guint time, gpointer self);
    static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer self);
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self);
    static void on_window_destroy(GtkWidget* window, gpointer self);

    // Hands dropped paths to the handler given to run(), if any.
    void deliver_drop(std::vector<std::string> paths);

    // Shared with worker threads.
    std::atomic<bool> quit_requested_ = false;
    // Guards accepting_ and pending_, which worker threads and the GUI thread both touch.
    std::mutex mutex_;
    // True only from window setup in run() until gtk_main() returns. While it is false, ask()
    // refuses new requests with kNoWindow.
    bool accepting_ = false;
    // Requests asked but not yet answered. Being in this list is what lets settle() set an answer,
    // so each promise is set at most once.
    std::vector<std::shared_ptr<DialogRequest>> pending_;

    // GUI thread only.
    GtkWidget* window_ = nullptr;
    // Cleared together with window_ by on_window_destroy.
    WebKitWebView* view_ = nullptr;
    // The page's own address, against which classify_navigation judges every navigation.
    std::string page_url_;
    FileDropHandler on_file_drop_;
    // Paths of the drag currently over the window, as WebKit asked for them while it moved. The
    // contexts are referenced so that a later drag cannot reuse their address.
    GdkDragContext* drag_context_ = nullptr;
    std::vector<std::string> drag_paths_;
    // A drop that arrived before its paths: finished when they come.
    GdkDragContext* drop_waiting_ = nullptr;
    guint drop_time_ = 0;
    // How many more times a page whose web process died is reloaded. The count is never reset, so
    // after three reloads a fourth crash leaves the page as it is.
    int reloads_left_ = 3;
};

// Points `slot` at `context` (or nothing), holding a reference on whatever it points at.
void hold(GdkDragContext*& slot, GdkDragContext* context) {
    // Taking the new reference before dropping the old one keeps hold(slot, slot) from freeing the
    // context in between.
    if (context != nullptr) g_object_ref(context);
    if (slot != nullptr) g_object_unref(slot);
    slot = context;
}

// Interned atoms are unique, so targets can be compared by identity.
GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Checks whether the drag source offers text/uri-list among its targets, before any data is
// fetched.
bool offers_uri_list(GdkDragContext* context) {
    for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
    }
    return false;
}

// Local paths of a text/uri-list selection; entries that are not local files are skipped.
std::optional<std::vector<std::string>> local_paths(GtkSelectionData* data) {
    gchar** uris = gtk_selection_data_get_uris(data);
    // Data that is not a URI list gives none. A list whose entries are all non-local gives an
    // empty vector instead.
    if (uris == nullptr) return std::nullopt;
    std::vector<std::string> paths;
    for (gchar** u = uris; *u != nullptr; ++u) {
        // g_filename_from_uri returns null for URIs that are not local files, and those entries
        // are skipped.
        if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

// Each returned filename is copied into a std::string and then freed, and so is the list itself,
// since GTK hands both to the caller.
std::vector<std::string> take_filenames(GtkFileChooser* chooser) {
    std::vector<std::string> out;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* n = names; n != nullptr; n = n->next) {
        out.emplace_back(static_cast<const char*>(n->data));
        g_free(n->data);
    }
    g_slist_free(names);
    return out;
}

// Body of an idle source: returning G_SOURCE_REMOVE makes it run once. GLib then destroys the
// source, and delete_fn frees the heap copy of the callable.
template <typename Fn>
gboolean run_once(gpointer data) {
    (*static_cast<Fn*>(data))();
    return G_SOURCE_REMOVE;
}

template <typename Fn>
void delete_fn(gpointer data) {
    delete static_cast<Fn*>(data);
}

}  // namespace

// Needs the shell to be owned by a shared_ptr, as create_desktop_shell does. Locking the weak
// reference on the GUI thread keeps the shell alive while fn runs.
template <typename Fn>
void GtkDesktopShell::on_gui_thread(Fn fn) {
    auto call = [weak = weak_from_this(), fn = std::move(fn)]() mutable {
        if (auto self = weak.lock()) fn(*self);
    };
    using Call = decltype(call);
    // Always queued, never run in place: g_main_context_invoke() would run it on the calling
    // thread whenever that thread can briefly acquire the default context.
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_once<Call>, new Call(std::move(call)), &delete_fn<Call>);
}

// Runs on the GUI thread and blocks until the window is destroyed. Afterwards it drops the held
// drag contexts and fails every dialog still pending with kWindowClosed, so no worker stays
// blocked in ask().
void GtkDesktopShell::run(const WindowSettings& settings, FileDropHandler on_file_drop) {
    page_url_ = settings.url;
    on_file_drop_ = std::move(on_file_drop);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The window's label serves as both its widget name and its window role.
    gtk_widget_set_name(window_, settings.label.c_str());
    gtk_window_set_role(GTK_WINDOW(window_), settings.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window_), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), settings.width, settings.height);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    // Passing raw `this` works because run() is still on the stack while any of these signals can
    // fire.
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);

    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    webkit_web_view_set_background_color(view_, &kBackground);
    WebKitSettings* web = webkit_web_view_get_settings(view_);
    // No developer tools, and no windows opened by script on their own.
    webkit_settings_set_enable_developer_extras(web, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(web, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    // Connected before WebKit's own handlers, which run last: the paths are seen first and a
    // drop of files is taken from WebKit (which would otherwise navigate to the file).
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    {
        // Accepting is turned on before the page loads, so a dialog request made as soon as the
        // page appears is queued rather than refused.
        std::lock_guard lock(mutex_);
        accepting_ = true;
    }
    webkit_web_view_load_uri(view_, settings.url.c_str());
    gtk_widget_show_all(window_);
    // A quit() that came while the window was being set up found no loop to end.
    if (quit_requested_) gtk_widget_destroy(window_);
    // If the destroy above already ran on_window_destroy, window_ is null and the main loop is
    // skipped.
    if (window_ != nullptr) gtk_main();
    // Releasing both contexts here drops the references taken by hold() during the loop.
    hold(drag_context_, nullptr);
    hold(drop_waiting_, nullptr);

    std::vector<std::shared_ptr<DialogRequest>> left;
    {
        std::lock_guard lock(mutex_);
        accepting_ = false;
        // The list is copied under the lock because settle() takes the lock itself, and std::mutex
        // is not recursive.
        left = pending_;
    }
    for (const auto& request : left) settle(request, std::unexpected(std::string(kWindowClosed)));
}

// Callable from any thread. The flag covers a quit before gtk_main() starts, and the queued
// destroy covers one during the loop.
void GtkDesktopShell::quit() {
    quit_requested_ = true;
    on_gui_thread([](GtkDesktopShell& self) {
        // Before gtk_main() (WebKit runs nested loops while the window is set up) run() sees the
        // flag instead.
        if (self.window_ != nullptr && gtk_main_level() > 0) gtk_widget_destroy(self.window_);
    });
}

// With gtk_window_set_destroy_with_parent, open dialogs are destroyed along with the window and
// settle as cancelled through on_dialog_destroy.
void GtkDesktopShell::on_window_destroy(GtkWidget*, gpointer self) {
    auto* shell = static_cast<GtkDesktopShell*>(self);
    shell->window_ = nullptr;
    shell->view_ = nullptr;
    // Quit only when a loop is running. A destroy made during setup in run() comes before
    // gtk_main() starts.
    if (gtk_main_level() > 0) gtk_main_quit();
}

// Checking accepting_ and adding to pending_ under one lock means either run()'s final sweep sees
// the request or ask() refuses it, so the wait below is always answered by one of them.
DialogOutcome GtkDesktopShell::ask(std::shared_ptr<DialogRequest> request) {
    auto answer = request->answer.get_future();
    {
        std::lock_guard lock(mutex_);
        if (!accepting_) return std::unexpected(std::string(kNoWindow));
        pending_.push_back(request);
    }
    on_gui_thread([request](GtkDesktopShell& self) { self.show_dialog(request); });
    return answer.get();
}

// The first caller removes the request and sets its value, and any later caller returns early.
// That keeps set_value from being called twice, which would throw std::future_error.
void GtkDesktopShell::settle(const std::shared_ptr<DialogRequest>& request, DialogOutcome outcome) {
    {
        std::lock_guard lock(mutex_);
        const auto it = std::ranges::find(pending_, request);
        if (it == pending_.end()) return;
        pending_.erase(it);
    }
    request->answer.set_value(std::move(outcome));
}

void GtkDesktopShell::show_dialog(const std::shared_ptr<DialogRequest>& request) {
    // The window may have closed between queuing this call and running it.
    if (window_ == nullptr) {
        settle(request, std::unexpected(std::string(kWindowClosed)));
        return;
    }
    // Opening files is the default; folder and save requests change the action and the accept
    // button's label.
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = "_Open";
    if (request->kind == DialogRequest::Kind::Folder) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        accept = "_Select";
    } else if (request->kind == DialogRequest::Kind::Save) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        accept = "_Save";
    }
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request->title.c_str(), GTK_WINDOW(window_), action, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // Local-only choosers return real file paths, which take_filenames relies on.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!request->filter.extensions.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, request->filter.name.c_str());
        for (const auto& ext : request->filter.extensions) {
            // One filter covers every extension, each pattern made case-insensitive by
            // case_insensitive_glob.
            gtk_file_filter_add_pattern(filter, case_insensitive_glob(ext).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    // Multiple selection applies only to opening files.
    if (request->kind == DialogRequest::Kind::Open) gtk_file_chooser_set_select_multiple(chooser, request->multiple);
    if (request->kind == DialogRequest::Kind::Save) {
        // GTK asks the user before an existing file is overwritten.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!request->suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, request->suggested_name.c_str());
    }
    // This copy of the shared_ptr keeps the request alive for as long as the dialog exists. GLib
    // frees it with the dialog's data.
    g_object_set_data_full(G_OBJECT(dialog), "vantora-request", new std::shared_ptr<DialogRequest>(request),
                           [](gpointer p) { delete static_cast<std::shared_ptr<DialogRequest>*>(p); });
    // On an answer, on_dialog_response settles the request before destroying the dialog, so the
    // destroy handler then finds it no longer pending and does nothing.
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), this);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroy), this);
    gtk_widget_show(dialog);
}

void GtkDesktopShell::on_dialog_response(GtkDialog* dialog, gint response, gpointer self) {
    auto* shell = static_cast<GtkDesktopShell*>(self);
    const auto request = *static_cast<std::shared_ptr<DialogRequest>*>(g_object_get_data(G_OBJECT(dialog), "vantora-request"));
    std::optional<std::vector<std::string>> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        auto paths = take_filenames(GTK_FILE_CHOOSER(dialog));
        // For a save with a filter, the chosen path goes through with_default_extension using the
        // filter's first extension.
        if (request->kind == DialogRequest::Kind::Save && !paths.empty() && !request->filter.extensions.empty()) {
            paths.front() = with_default_extension(paths.front(), request->filter.extensions.front()).string();
        }
        // An accept that yields no paths counts the same as cancel: nullopt.
        if (!paths.empty()) chosen = std::move(paths);
    }
    shell->settle(request, std::move(chosen));
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A dialog destroyed without an answer (its window went away) counts as cancelled.
void GtkDesktopShell::on_dialog_destroy(GtkWidget* dialog, gpointer self) {
    auto* data = static_cast<std::shared_ptr<DialogRequest>*>(g_object_get_data(G_OBJECT(dialog), "vantora-request"));
    if (data != nullptr) static_cast<GtkDesktopShell*>(self)->settle(*data, std::nullopt);
}

// An error passes through unchanged. Cancel or an empty choice gives an empty optional, and
// otherwise the first path is returned.
DialogAnswer<std::string> GtkDesktopShell::pick_folder(const std::string& title) {
    auto request = std::make_shared<DialogRequest>();
    request->kind = DialogRequest::Kind::Folder;
    request->title = title;
    auto outcome = ask(request);
    if (!outcome) return std::unexpected(outcome.error());
    if (!*outcome || (*outcome)->empty()) return std::optional<std::string>();
    return std::optional<std::string>((*outcome)->front());
}

// The outcome is returned as ask() gives it: error, nullopt for cancel, or the chosen paths.
DialogAnswer<std::vector<std::string>> GtkDesktopShell::pick_files(const OpenFilesRequest& in) {
    auto request = std::make_shared<DialogRequest>();
    request->kind = DialogRequest::Kind::Open;
    request->title = in.title;
    request->filter = in.filter;
    request->multiple = in.multiple;
    return ask(request);
}

DialogAnswer<std::string> GtkDesktopShell::save_file(const SaveFileRequest& in) {
    auto request = std::make_shared<DialogRequest>();
    request->kind = DialogRequest::Kind::Save;
    request->title = in.title;
    request->filter = in.filter;
    request->suggested_name = in.suggested_name;
    auto outcome = ask(request);
    if (!outcome) return std::unexpected(outcome.error());
    if (!*outcome || (*outcome)->empty()) return std::optional<std::string>();
    return std::optional<std::string>((*outcome)->front());
}

// Returning FALSE leaves the decision to WebKit; returning TRUE means the decision was made here.
gboolean GtkDesktopShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                           gpointer self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;  // responses: WebKit's default
    }
    auto* shell = static_cast<GtkDesktopShell*>(self);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request without a URI is classified as the empty string.
    const auto target = classify_navigation(uri != nullptr ? uri : "", shell->page_url_);
    // The window never opens a second window; links meant for one go to the browser as well.
    if (target == NavigationTarget::Window && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (target == NavigationTarget::SystemBrowser) {
        GError* error = nullptr;
        // If the window is already gone, the URI is shown without a parent window.
        if (!gtk_show_uri_on_window(shell->window_ != nullptr ? GTK_WINDOW(shell->window_) : nullptr, uri,
                                    GDK_CURRENT_TIME, &error)) {
            std::cerr << "[Vantora] Failed to open " << uri << " in the browser: " << error->message << std::endl;
            g_error_free(error);
        }
    }
    return TRUE;
}

// Two cases arrive here. Data our own on_drag_drop asked for (the context matches drop_waiting_)
// finishes that drop; anything else is data WebKit asked for during the drag, whose paths are
// remembered for this context.
void GtkDesktopShell::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                            GtkSelectionData* data, guint, guint, gpointer self) {
    auto* shell = static_cast<GtkDesktopShell*>(self);
    // Other data types are left to WebKit untouched.
    if (gtk_selection_data_get_target(data) != uri_list_atom()) return;
    auto paths = local_paths(data);
    if (context == shell->drop_waiting_) {
        // Asked for by our drop handler; WebKit never saw this drop.
        hold(shell->drop_waiting_, nullptr);
        // Stopping the emission keeps WebKit's own handler from acting on this drop.
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        // The drop succeeds only with at least one local path. FALSE asks the source not to delete
        // its copy.
        gtk_drag_finish(context, paths && !paths->empty(), FALSE, shell->drop_time_);
        if (paths && !paths->empty()) shell->deliver_drop(std::move(*paths));
        return;
    }
    // Remembered for on_drag_drop, which uses these paths only if the drop comes with the same
    // context.
    hold(shell->drag_context_, context);
    shell->drag_paths_ = paths ? std::move(*paths) : std::vector<std::string>{};
}

// Returning TRUE takes a URI-list drop from WebKit. Paths already seen for this context finish it
// at once; otherwise the data is requested and the drop finishes in on_drag_data_received.
gboolean GtkDesktopShell::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                       gpointer self) {
    auto* shell = static_cast<GtkDesktopShell*>(self);
    if (!offers_uri_list(context)) return FALSE;  // text and the like: WebKit's to handle
    if (context == shell->drag_context_ && !shell->drag_paths_.empty()) {
        auto paths = std::move(shell->drag_paths_);
        // The moved-from vector is cleared so it is certainly empty afterwards.
        shell->drag_paths_.clear();
        hold(shell->drag_context_, nullptr);
        gtk_drag_finish(context, TRUE, FALSE, time);
        shell->deliver_drop(std::move(paths));
        return TRUE;
    }
    hold(shell->drop_waiting_, context);
    shell->drop_time_ = time;
    // The answer comes back through on_drag_data_received with this same context, now held in
    // drop_waiting_.
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    return TRUE;
}

void GtkDesktopShell::deliver_drop(std::vector<std::string> paths) {
    if (on_file_drop_) on_file_drop_(std::move(paths));
}

// A termination the program asked for is not reloaded, and otherwise only while reloads_left_
// lasts.
void GtkDesktopShell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                                gpointer self) {
    auto* shell = static_cast<GtkDesktopShell*>(self);
    const bool reload = reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && shell->reloads_left_ > 0;
    std::cerr << "[Vantora] The page's web process ended (" << (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "other")
              << ")" << (reload ? "; reloading" : "") << std::endl;
    if (!reload) return;
    --shell->reloads_left_;
    webkit_web_view_reload(view);
}

bool has_native_window() { return true; }

// gtk_init_check returns an error instead of exiting when there is no display. The program name
// and application name are set before GTK starts.
std::expected<std::shared_ptr<DesktopShell>, std::string> create_desktop_shell() {
    g_set_prgname("com.vantora.desktop");
    g_set_application_name("Vantora");
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("Failed to open the display"));
    return std::make_shared<GtkDesktopShell>();
}

}  // namespace vantora::platform
