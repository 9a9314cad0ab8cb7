// The palette's hide-on-focus-loss in the real GTK shell, on a display of its own with
// no window manager: a focus-out is believed only 100 ms later, and a hide and a show
// within those 100 ms must not let that old focus-out hide the new showing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "platform/gtk_shell.hpp"
#include "test_app.hpp"

namespace revlane {
namespace {

bool run_until(const std::function<bool()>& done) {
    const auto deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    return done();
}

void send_focus_out(GtkWidget* window) {
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.in = FALSE;
    event->focus_change.send_event = TRUE;
    event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    gtk_widget_send_focus_change(window, event);
    gdk_event_free(event);
}

TEST(PaletteFocus, AFocusOutBeforeAHideDoesNotHideTheNextShowing) {
    const auto home = testing::make_temp_directory("revlane-focus");
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    GtkApplication* application = gtk_application_new("dev.revlane.focustest", G_APPLICATION_NON_UNIQUE);
    ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, nullptr));
    GlibMainThread main_thread;
    GtkShellHooks hooks{
        .is_app_page = [](std::string_view) { return true; },
        .may_navigate = [](std::string_view) { return true; },
        .dispatch = [](PageCall, PageReply reply) { reply(false, "\"unused\""); },
        .open_url = [](std::string, std::uint32_t, PageReply reply) { reply(false, "\"unused\""); },
    };
    GtkShellOptions options{
        .page_scheme = "revlane-focus-test",
        .page_host = "app",
        .pages = PageSource::from_directory(REVLANE_TEST_PAGE_DIR),
        .data_directory = home / "webkit-data",
        .cache_directory = home / "webkit-cache",
    };
    auto shell = std::make_unique<GtkShell>(application, main_thread, std::move(options), std::move(hooks));
    WindowOptions palette;
    palette.kind = WindowKind::Palette;
    palette.label = "Main";
    palette.title = "Revlane";
    palette.page_path = "palette";
    palette.width = 200;
    palette.height = 100;
    ASSERT_TRUE(shell->create_window(palette));
    // The pointer away from the palette: without a window manager the window under the
    // pointer gets the focus, which would hide nothing to test.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_device_warp(gdk_seat_get_pointer(seat), gdk_screen_get_default(), 0, 0);
    std::vector<WindowEvent> events;
    shell->set_event_handler("Main", [&](WindowEvent event) { events.push_back(event); });
    GList* windows = gtk_application_get_windows(application);
    ASSERT_EQ(g_list_length(windows), 1u);
    GtkWidget* window = GTK_WIDGET(windows->data);

    ASSERT_TRUE(shell->show("Main"));
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(window); }));
    // The focus-out that showing a window under the pointer sends, then a hide (the page
    // asked for it) and the next show, all within the 100 ms.
    send_focus_out(window);
    ASSERT_TRUE(shell->hide("Main"));
    ASSERT_TRUE(shell->show("Main"));
    // Timers run in the order of their expiry: once this one has run, the focus-out's
    // 100 ms have passed too.
    bool passed = false;
    g_timeout_add(
        250,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &passed);
    ASSERT_TRUE(run_until([&] { return passed; }));
    EXPECT_EQ(std::count(events.begin(), events.end(), WindowEvent::FocusLost), 0);
    EXPECT_TRUE(*shell->is_visible("Main"));

    // A focus-out while shown is still believed: the palette hides on focus loss.
    send_focus_out(window);
    ASSERT_TRUE(run_until([&] { return std::count(events.begin(), events.end(), WindowEvent::FocusLost) == 1; }));

    shell.reset();
    g_object_unref(application);
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace revlane
