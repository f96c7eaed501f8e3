#include "platform/linux/compositing_manager.h"

#include "platform/linux/x11_session.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace tesra::platform::linux_host {
namespace {

// Another X client that claims the compositing manager's selection of the default screen, as a compositor
// announces itself, and gives it up again when it disconnects.
class StandInCompositor {
public:
    StandInCompositor() : m_connection(xcb_connect(nullptr, &m_screen)) {}

    bool claim() {
        xcb_connection_t* c = m_connection.get();
        if (!c || xcb_connection_has_error(c)) return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < m_screen; ++i)
            xcb_screen_next(&screens);
        const xcb_window_t owner = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screen);
        const quint32 selection = internAtom(c, name.constData());
        if (selection == 0) return false;
        xcb_set_selection_owner(c, owner, selection, XCB_CURRENT_TIME);
        const XcbReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
        return reply && reply->owner == owner;
    }

    void leave() { m_connection.reset(); }

private:
    int m_screen = 0;
    XcbConnection m_connection;
};

// The test desktop (openbox) does not composite; a client owning the manager selection makes it composite, and
// the selection goes with that client.
TEST(CompositingManagerTest, FollowsTheOwnerOfTheManagerSelection) {
    EXPECT_FALSE(compositingManagerRunning()) << "openbox alone composites nothing";

    StandInCompositor compositor;
    ASSERT_TRUE(compositor.claim());
    EXPECT_TRUE(compositingManagerRunning());

    compositor.leave();
    EXPECT_FALSE(compositingManagerRunning()) << "the selection went with its owner";
}

} // namespace
} // namespace tesra::platform::linux_host
