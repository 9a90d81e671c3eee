#include "shell/window_reveal.hpp"

#include <gtest/gtest.h>
#include <memory>

namespace veltrane {
namespace {

constexpr guint kNoDeadline = 60'000;
constexpr guint kShortDeadline = 30;

class WindowRevealTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
        content_ = gtk_label_new("page");
        gtk_container_add(GTK_CONTAINER(window_), content_);
        gtk_widget_show(content_);
    }

    void TearDown() override {
        if (window_ != nullptr) {
            gtk_widget_destroy(window_);
        }
    }

    // Runs the main loop well past a short deadline.
    static void let_deadline_pass() {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        g_timeout_add(
            kShortDeadline * 6,
            [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            loop);
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
    }

    bool visible() const { return gtk_widget_get_visible(window_); }

    GtkWidget* window_ = nullptr;
    GtkWidget* content_ = nullptr;
};

TEST_F(WindowRevealTest, TheWindowWaitsUnseenWithItsContentAtTheDefaultSize) {
    WindowReveal reveal(window_, kNoDeadline);
    EXPECT_TRUE(reveal.pending());
    EXPECT_FALSE(visible());
    EXPECT_TRUE(gtk_widget_get_realized(window_));
    GtkAllocation content;
    gtk_widget_get_allocation(content_, &content);
    EXPECT_EQ(content.width, 640);
    EXPECT_EQ(content.height, 480);
}

TEST_F(WindowRevealTest, RevealShowsTheWindowOnceOnly) {
    WindowReveal reveal(window_, kNoDeadline);
    reveal.reveal();
    EXPECT_TRUE(visible());
    EXPECT_FALSE(reveal.pending());
    gtk_widget_hide(window_);
    reveal.reveal();
    EXPECT_FALSE(visible());
}

TEST_F(WindowRevealTest, TheDeadlineShowsAWindowNobodyRevealed) {
    WindowReveal reveal(window_, kShortDeadline);
    let_deadline_pass();
    EXPECT_TRUE(visible());
    EXPECT_FALSE(reveal.pending());
}

TEST_F(WindowRevealTest, AWindowShownElsewhereIsNeverShownAgain) {
    WindowReveal reveal(window_, kShortDeadline);
    gtk_window_present(GTK_WINDOW(window_));
    EXPECT_FALSE(reveal.pending());
    gtk_widget_hide(window_);
    let_deadline_pass();
    reveal.reveal();
    EXPECT_FALSE(visible());
}

TEST_F(WindowRevealTest, NothingIsLeftBehindWhenTheWaitOrTheWindowEndsFirst) {
    { WindowReveal ended(window_, kShortDeadline); }
    let_deadline_pass();
    EXPECT_FALSE(visible());

    auto outlived = std::make_unique<WindowReveal>(window_, kShortDeadline);
    gtk_widget_destroy(window_);
    window_ = nullptr;
    EXPECT_FALSE(outlived->pending());
    let_deadline_pass();
    outlived->reveal();
    outlived.reset();
}

} // namespace
} // namespace veltrane
