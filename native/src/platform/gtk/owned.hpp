#pragma once

// Owned GLib references: a holder gives back what it holds when it goes, so no path forgets an
// unref and none gives one back twice.

#include <gio/gio.h>
#include <glib-object.h>

#include <cstddef>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace morva::platform::gtk {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// One strong reference to a GObject.
template <class T>
using Owned = std::unique_ptr<T, ObjectUnref>;

// A new strong reference to `object`; empty for nullptr.
template <class T>
Owned<T> take_ref(T* object) {
  return Owned<T>(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

// One reference to a GVariant.
using OwnedVariant = std::unique_ptr<GVariant, VariantUnref>;

// Attaches a copy of `text` to `object` under `key`, as a C string; the copy goes with the
// object (or when another is attached under the same key).
inline void attach_text(gpointer object, const char* key, const std::string& text) {
  g_object_set_data_full(G_OBJECT(object), key, g_strdup(text.c_str()), g_free);
}

// The destroy notification for data of type T that its holder owns: frees it the one time the
// holder is done with it.
template <class T>
GDestroyNotify deleter_for() {
  return +[](gpointer data) { std::default_delete<T>()(static_cast<T*>(data)); };
}

struct SourceUnref {
  void operator()(GSource* source) const { g_source_unref(source); }
};
struct SourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};

// One reference to a main loop source.
using OwnedSource = std::unique_ptr<GSource, SourceUnref>;
// A source that is taken off its loop when its holder goes.
using AttachedSource = std::unique_ptr<GSource, SourceDestroy>;

// Attaches `value` to `object` under `key`: it is destroyed with the object, or when another
// value is attached under the same key. Returns it, still owned by the object.
template <class T>
T* attach_owned(gpointer object, const char* key, std::unique_ptr<T> value) {
  T* held = value.release();
  g_object_set_data_full(G_OBJECT(object), key, held, deleter_for<T>());
  return held;
}

// Attaches a reference to the GObject `value` to `object` under `key`, given up with the object.
template <class T>
T* attach_object(gpointer object, const char* key, Owned<T> value) {
  T* held = value.release();
  g_object_set_data_full(G_OBJECT(object), key, held, g_object_unref);
  return held;
}

namespace detail {

template <class F>
struct HandlerTraits;
template <class R, class... A>
struct HandlerTraits<R (*)(A...)> {
  static constexpr std::size_t kCount = sizeof...(A);
  static_assert(kCount >= 2, "a signal handler takes its instance first and its user data last");
  using Instance = std::tuple_element_t<0, std::tuple<A...>>;
  using Data = std::tuple_element_t<kCount - 1, std::tuple<A...>>;
};

// A handler that does not fit what it is connected to does not compile.
template <auto Handler, class Instance, class Data>
constexpr void check_handler() {
  using Traits = HandlerTraits<decltype(Handler)>;
  static_assert(std::is_convertible_v<Instance*, typename Traits::Instance>,
                "the handler takes another type of instance");
  static_assert(std::is_same_v<typename Traits::Data, Data*>,
                "the handler takes user data of another type");
}

template <auto Handler>
GCallback callback() {
  return reinterpret_cast<GCallback>(Handler);
}

}  // namespace detail

// Connects `Handler` to `signal` of `instance`. The handler's first parameter is the instance
// and its last the user data, typed: `data`'s type, or gpointer when it is connected without.
// The data is not the connection's: it must outlive the instance (or be disconnected first).
template <auto Handler, class Instance, class Data = void>
gulong connect(Instance* instance, const char* signal, Data* data = nullptr) {
  detail::check_handler<Handler, Instance, Data>();
  return g_signal_connect(instance, signal, detail::callback<Handler>(), data);
}

// As connect(), with `data` owned by the connection: it is destroyed when the handler is
// disconnected or the instance goes.
template <auto Handler, class Instance, class T>
gulong connect_owned(Instance* instance, const char* signal, std::unique_ptr<T> data) {
  detail::check_handler<Handler, Instance, T>();
  return g_signal_connect_data(
      instance, signal, detail::callback<Handler>(), data.release(),
      +[](gpointer held, GClosure*) { std::default_delete<T>()(static_cast<T*>(held)); },
      GConnectFlags{});
}

// As connect(), with the GObject `object` as the user data, held weakly: the handler is
// disconnected when `object` goes.
template <auto Handler, class Instance, class Object>
gulong connect_object(Instance* instance, const char* signal, Object* object) {
  detail::check_handler<Handler, Instance, Object>();
  return g_signal_connect_object(instance, signal, detail::callback<Handler>(), object,
                                 GConnectFlags{});
}

// A subscription to a signal on a bus, given up when its holder goes.
class BusSubscription {
 public:
  BusSubscription() = default;
  BusSubscription(GDBusConnection* bus, guint id) : bus_(take_ref(bus)), id_(id) {}
  ~BusSubscription() {
    if (bus_ && id_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), id_);
  }
  BusSubscription(BusSubscription&& other) noexcept
      : bus_(std::move(other.bus_)), id_(std::exchange(other.id_, 0)) {}
  BusSubscription& operator=(BusSubscription&& other) noexcept {
    BusSubscription gone(std::move(*this));
    bus_ = std::move(other.bus_);
    id_ = std::exchange(other.id_, 0);
    return *this;
  }

  explicit operator bool() const { return id_ != 0; }

 private:
  Owned<GDBusConnection> bus_;
  guint id_ = 0;
};

// A reference that never keeps its object alive and reads empty once the object is finalised:
// for anything that may go while a callback that names it is still to come.
template <class T>
class WeakRef {
 public:
  explicit WeakRef(T* object = nullptr) { g_weak_ref_init(&ref_, object); }
  ~WeakRef() { g_weak_ref_clear(&ref_); }
  WeakRef(const WeakRef&) = delete;
  WeakRef& operator=(const WeakRef&) = delete;

  // A strong reference for as long as the caller keeps it, or empty once the object has gone.
  Owned<T> get() const { return Owned<T>(static_cast<T*>(g_weak_ref_get(&ref_))); }

 private:
  mutable GWeakRef ref_;
};

}  // namespace morva::platform::gtk
