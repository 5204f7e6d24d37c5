/*
 * Reads the ICC colour profile that an X11 desktop publishes as a property of the root window.
 * DisplayIccProfile takes the connection from Qt and calls libxcb through the function table that
 * Xcb fills on first use. Whatever is missing on the way, from the connection to a valid profile,
 * gives an empty result.
 */
#include "view/display_profile.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "imageio/ie_colour.h"

namespace velmora {

namespace {

// A profile beyond this is not taken from the display.
constexpr uint32_t kMaxProfileBytes = 16u << 20;

// libxcb is the one Qt's X11 platform plugin already uses; its functions are resolved at
// run time so that the viewer does not depend on it elsewhere.
struct TXcbApi {
  xcb_intern_atom_cookie_t (*InternAtom)(xcb_connection_t*, uint8_t, uint16_t, const char*) = nullptr;
  xcb_intern_atom_reply_t* (*InternAtomReply)(xcb_connection_t*, xcb_intern_atom_cookie_t, xcb_generic_error_t**) = nullptr;
  xcb_get_property_cookie_t (*GetProperty)(xcb_connection_t*, uint8_t, xcb_window_t, xcb_atom_t, xcb_atom_t, uint32_t,
                                           uint32_t) = nullptr;
  xcb_get_property_reply_t* (*GetPropertyReply)(xcb_connection_t*, xcb_get_property_cookie_t, xcb_generic_error_t**) = nullptr;
  void* (*PropertyValue)(const xcb_get_property_reply_t*) = nullptr;
  int (*PropertyValueLength)(const xcb_get_property_reply_t*) = nullptr;
  const xcb_setup_t* (*GetSetup)(xcb_connection_t*) = nullptr;
  xcb_screen_iterator_t (*RootsIterator)(const xcb_setup_t*) = nullptr;
  // True only when every function was found. Otherwise some pointers may be null, so this is
  // checked before any call.
  bool Loaded = false;
};

// T is taken from the field passed in, so each symbol is cast to the signature declared there.
template <typename T>
bool Resolve(void* library, const char* name, T& target) {
  target = reinterpret_cast<T>(dlsym(library, name));
  return target != nullptr;
}

const TXcbApi& Xcb() {
  static TXcbApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    // The library stays open, since the pointers are used until the program ends. A failed load is
    // not tried again.
    void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    api.Loaded = Resolve(library, "xcb_intern_atom", api.InternAtom) &&
                 Resolve(library, "xcb_intern_atom_reply", api.InternAtomReply) &&
                 Resolve(library, "xcb_get_property", api.GetProperty) &&
                 Resolve(library, "xcb_get_property_reply", api.GetPropertyReply) &&
                 Resolve(library, "xcb_get_property_value", api.PropertyValue) &&
                 Resolve(library, "xcb_get_property_value_length", api.PropertyValueLength) &&
                 Resolve(library, "xcb_get_setup", api.GetSetup) &&
                 Resolve(library, "xcb_setup_roots_iterator", api.RootsIterator);
  });
  return api;
}

}  // namespace

std::vector<uint8_t> DisplayIccProfile() {
#if QT_CONFIG(xcb)
  // Null before the application object exists and when Qt runs on another platform, such as
  // Wayland.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  const TXcbApi& xcb = Xcb();
  if (!connection || !xcb.Loaded) return {};
  const xcb_setup_t* setup = xcb.GetSetup(connection);
  if (!setup) return {};
  // The iterator starts at the first screen, and only that one is asked.
  const xcb_screen_t* screen = xcb.RootsIterator(setup).data;
  if (!screen) return {};
  static const char kName[] = "_ICC_PROFILE";
  // The 1 asks for an existing atom only, so a display without the property gets no new name and
  // answers XCB_ATOM_NONE.
  xcb_intern_atom_reply_t* atom =
      xcb.InternAtomReply(connection, xcb.InternAtom(connection, 1, uint16_t(std::strlen(kName)), kName), nullptr);
  if (!atom) return {};
  const xcb_atom_t name = atom->atom;
  std::free(atom);
  if (name == XCB_ATOM_NONE) return {};
  // The length is counted in units of 4 bytes, so 16 MiB becomes 4194304. The 0 after the
  // connection leaves the property in place.
  xcb_get_property_reply_t* reply = xcb.GetPropertyReply(
      connection, xcb.GetProperty(connection, 0, screen->root, name, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxProfileBytes / 4),
      nullptr);
  if (!reply) return {};
  std::vector<uint8_t> profile;
  const int length = xcb.PropertyValueLength(reply);
  // Format 8 means plain bytes; items of 16 or 32 bits are not taken as a profile.
  if (reply->format == 8 && length > 0) {
    const auto* bytes = static_cast<const uint8_t*>(xcb.PropertyValue(reply));
    // Copied because the value lies inside the reply, which is freed next.
    profile.assign(bytes, bytes + length);
  }
  std::free(reply);
  // An empty vector passes through here as well, so what is returned is either marked Valid or
  // empty.
  if (!InspectIccProfile(profile).Valid) profile.clear();
  return profile;
#else
  return {};
#endif
}

}  // namespace velmora
