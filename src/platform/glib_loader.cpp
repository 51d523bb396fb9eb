// libsecret, GIO and the dozen libraries under them (GLib, GObject, libmount, SELinux, gcrypt...)
// are loaded on the first use of the keyring or the session bus instead of at every start of
// the program: most commands touch neither, and loading them is a noticeable part of a short
// command's time. The functions the credential store and the desktop use are defined here
// with the libraries' own names and forward to them once open (one handle reaches them all,
// since the others are libsecret's own dependencies). When libsecret cannot be opened they
// answer as an unreachable service would: no connection, no value, nothing stored.
#include <gio/gio.h>
#include <libsecret/secret.h>

#include "lib/lazy_library.hpp"

namespace {

// Holds one pointer for each library function forwarded below. decltype takes the type from the
// library's own header without calling the function or linking to it, so a forwarder whose
// arguments do not fit fails to compile. A new function needs three matching parts: a field here,
// a find line in the lookup and a definition in the extern "C" block.
struct Glib {
  decltype(&::g_free) free;
  decltype(&::g_error_free) error_free;
  decltype(&::g_clear_error) clear_error;
  decltype(&::g_utf8_validate) utf8_validate;
  decltype(&::g_filename_to_uri) filename_to_uri;
  decltype(&::g_str_hash) str_hash;
  decltype(&(::g_str_equal)) str_equal;
  decltype(&::g_hash_table_new) hash_table_new;
  decltype(&::g_hash_table_insert) hash_table_insert;
  decltype(&::g_hash_table_unref) hash_table_unref;
  // G_VARIANT_TYPE expands to a call of this function, so it is needed even where callers never
  // write its name.
  decltype(&::g_variant_type_checked_) variant_type_checked;
  decltype(&::g_variant_new_string) variant_new_string;
  decltype(&::g_variant_new_strv) variant_new_strv;
  decltype(&::g_variant_new_tuple) variant_new_tuple;
  decltype(&::g_variant_get_child_value) variant_get_child_value;
  decltype(&::g_variant_get_variant) variant_get_variant;
  decltype(&::g_variant_get_uint32) variant_get_uint32;
  decltype(&::g_variant_is_of_type) variant_is_of_type;
  decltype(&::g_variant_ref_sink) variant_ref_sink;
  decltype(&::g_variant_unref) variant_unref;
  decltype(&::g_object_unref) object_unref;
  decltype(&::g_list_free_full) list_free_full;
  decltype(&::g_cancellable_new) cancellable_new;
  decltype(&::g_cancellable_cancel) cancellable_cancel;
  decltype(&::g_bus_get_sync) bus_get_sync;
  decltype(&::g_dbus_connection_call_sync) dbus_connection_call_sync;
  decltype(&::secret_service_get_sync) service_get_sync;
  decltype(&::secret_service_search_sync) service_search_sync;
  decltype(&::secret_service_store_sync) service_store_sync;
  decltype(&::secret_service_clear_sync) service_clear_sync;
  decltype(&::secret_item_get_schema_name) item_get_schema_name;
  decltype(&::secret_item_get_secret) item_get_secret;
  decltype(&::secret_value_new) value_new;
  decltype(&::secret_value_get) value_get;
  decltype(&::secret_value_unref) value_unref;
};

// The lookup is one && chain: it stops at the first name not found and yields true only if all
// were found. The forwarders test the table pointer and not the single field, so each field must
// have its find here. The strings are the exported names, which is why g_variant_type_checked_
// keeps its final underscore.
const tovu::LazyLibrary<Glib> library("libsecret-1.so.0", [](Glib& g, auto find) {
  return find(g.free, "g_free") && find(g.error_free, "g_error_free") &&
         find(g.clear_error, "g_clear_error") && find(g.utf8_validate, "g_utf8_validate") &&
         find(g.filename_to_uri, "g_filename_to_uri") && find(g.str_hash, "g_str_hash") &&
         find(g.str_equal, "g_str_equal") && find(g.hash_table_new, "g_hash_table_new") &&
         find(g.hash_table_insert, "g_hash_table_insert") &&
         find(g.hash_table_unref, "g_hash_table_unref") &&
         find(g.variant_type_checked, "g_variant_type_checked_") &&
         find(g.variant_new_string, "g_variant_new_string") &&
         find(g.variant_new_strv, "g_variant_new_strv") &&
         find(g.variant_new_tuple, "g_variant_new_tuple") &&
         find(g.variant_get_child_value, "g_variant_get_child_value") &&
         find(g.variant_get_variant, "g_variant_get_variant") &&
         find(g.variant_get_uint32, "g_variant_get_uint32") &&
         find(g.variant_is_of_type, "g_variant_is_of_type") &&
         find(g.variant_ref_sink, "g_variant_ref_sink") &&
         find(g.variant_unref, "g_variant_unref") && find(g.object_unref, "g_object_unref") &&
         find(g.list_free_full, "g_list_free_full") &&
         find(g.cancellable_new, "g_cancellable_new") &&
         find(g.cancellable_cancel, "g_cancellable_cancel") &&
         find(g.bus_get_sync, "g_bus_get_sync") &&
         find(g.dbus_connection_call_sync, "g_dbus_connection_call_sync") &&
         find(g.service_get_sync, "secret_service_get_sync") &&
         find(g.service_search_sync, "secret_service_search_sync") &&
         find(g.service_store_sync, "secret_service_store_sync") &&
         find(g.service_clear_sync, "secret_service_clear_sync") &&
         find(g.item_get_schema_name, "secret_item_get_schema_name") &&
         find(g.item_get_secret, "secret_item_get_secret") &&
         find(g.value_new, "secret_value_new") && find(g.value_get, "secret_value_get") &&
         find(g.value_unref, "secret_value_unref");
});

// Nothing can have been made without the library, so a release without it has nothing to do.
template <typename Fn, typename... Args>
void release(Fn Glib::*slot, Args... args) {
  // slot points to a field of the table, so one template serves all the void functions:
  // release(&Glib::free, memory) reads free from the table and calls it with memory.
  if (const Glib* g = library.get()) (g->*slot)(args...);
}

}  // namespace

extern "C" {

// C linkage and the headers' signatures let calls elsewhere in the program link to these
// definitions with no change at the call site.
void g_free(gpointer memory) { release(&Glib::free, memory); }
void g_error_free(GError* error) { release(&Glib::error_free, error); }
// Without the library *error keeps its value. The fallbacks below never write to an error either,
// so a caller must set its pointer to null before the first call.
void g_clear_error(GError** error) { release(&Glib::clear_error, error); }
void g_hash_table_unref(GHashTable* table) { release(&Glib::hash_table_unref, table); }
void g_variant_unref(GVariant* value) { release(&Glib::variant_unref, value); }
void g_object_unref(gpointer object) { release(&Glib::object_unref, object); }
// Only the library's function runs free_each. Without the library it is not called, and the search
// below has returned no list whose items would need it.
void g_list_free_full(GList* list, GDestroyNotify free_each) {
  release(&Glib::list_free_full, list, free_each);
}
void g_cancellable_cancel(GCancellable* cancellable) {
  release(&Glib::cancellable_cancel, cancellable);
}
void secret_value_unref(gpointer value) { release(&Glib::value_unref, value); }

// Without the library valid text is also answered with FALSE, and *end is not written, so a caller
// must not read *end then.
gboolean g_utf8_validate(const gchar* text, gssize length, const gchar** end) {
  const Glib* g = library.get();
  return g ? g->utf8_validate(text, length, end) : FALSE;
}

// A null result makes reveal() skip the D-Bus call and open the parent folder instead.
gchar* g_filename_to_uri(const gchar* filename, const gchar* hostname, GError** error) {
  const Glib* g = library.get();
  return g ? g->filename_to_uri(filename, hostname, error) : nullptr;
}

// Code that passes g_str_hash to g_hash_table_new passes this function, so the table's hashing
// goes through the forwarder. The constant 0 does no harm, as no table exists without the library.
guint g_str_hash(gconstpointer text) {
  const Glib* g = library.get();
  return g ? g->str_hash(text) : 0;
}

// The parentheses around the name keep it from being expanded where GLib also defines g_str_equal
// as a macro with arguments.
gboolean(g_str_equal)(gconstpointer a, gconstpointer b) {
  const Glib* g = library.get();
  return g ? g->str_equal(a, b) : FALSE;
}

GHashTable* g_hash_table_new(GHashFunc hash, GEqualFunc equal) {
  const Glib* g = library.get();
  return g ? g->hash_table_new(hash, equal) : nullptr;
}

// A table from g_hash_table_new has no free functions, so key and value stay the caller's and must
// outlive their use in the table.
gboolean g_hash_table_insert(GHashTable* table, gpointer key, gpointer value) {
  const Glib* g = library.get();
  return g ? g->hash_table_insert(table, key, value) : FALSE;
}

// The one fallback that is not null, zero or FALSE: a GVariantType is read as its type string, so
// the string itself can be handed back. It skips the library's check that the string is well
// formed.
const GVariantType* g_variant_type_checked_(const gchar* type) {
  const Glib* g = library.get();
  return g ? g->variant_type_checked(type) : reinterpret_cast<const GVariantType*>(type);
}

// The library returns a floating reference, which the tuple or call that receives the value takes
// over. Without it the nulls pass along: taskbar_light() builds a null tuple from null strings,
// and call_session() finds no bus and has no arguments to release.
GVariant* g_variant_new_string(const gchar* text) {
  const Glib* g = library.get();
  return g ? g->variant_new_string(text) : nullptr;
}

// length is the number of items, or -1 for an array that ends in null. reveal() passes 1 because
// its array has no closing null.
GVariant* g_variant_new_strv(const gchar* const* items, gssize length) {
  const Glib* g = library.get();
  return g ? g->variant_new_strv(items, length) : nullptr;
}

GVariant* g_variant_new_tuple(GVariant* const* children, gsize count) {
  const Glib* g = library.get();
  return g ? g->variant_new_tuple(children, count) : nullptr;
}

// The caller owns the returned reference and must release it with g_variant_unref.
GVariant* g_variant_get_child_value(GVariant* value, gsize index) {
  const Glib* g = library.get();
  return g ? g->variant_get_child_value(value, index) : nullptr;
}

GVariant* g_variant_get_variant(GVariant* value) {
  const Glib* g = library.get();
  return g ? g->variant_get_variant(value) : nullptr;
}

// The value must be known to be a uint32 first. The 0 cannot be told from a real 0, but
// g_variant_is_of_type answers FALSE without the library, so taskbar_light() does not get this
// far.
guint32 g_variant_get_uint32(GVariant* value) {
  const Glib* g = library.get();
  return g ? g->variant_get_uint32(value) : 0;
}

// FALSE also ends the unwrapping loop in taskbar_light(), which then keeps its answer of false.
gboolean g_variant_is_of_type(GVariant* value, const GVariantType* type) {
  const Glib* g = library.get();
  return g ? g->variant_is_of_type(value, type) : FALSE;
}

// call_session() needs this when there is no bus to consume its arguments: sinking turns the
// floating reference into an owned one, which the unref then frees.
GVariant* g_variant_ref_sink(GVariant* value) {
  const Glib* g = library.get();
  return g ? g->variant_ref_sink(value) : nullptr;
}

// GIO takes a null cancellable to mean that the call cannot be cancelled, so null is a valid
// argument for the calls below.
GCancellable* g_cancellable_new(void) {
  const Glib* g = library.get();
  return g ? g->cancellable_new() : nullptr;
}

// Null comes back with error untouched. In call_session() failure is then still null, which
// selects the text "no session bus" instead of a message from GLib.
GDBusConnection* g_bus_get_sync(GBusType type, GCancellable* cancellable, GError** error) {
  const Glib* g = library.get();
  return g ? g->bus_get_sync(type, cancellable, error) : nullptr;
}

// A null reply with no error set is possible here too, so callers have to test the error before
// reading its message.
GVariant* g_dbus_connection_call_sync(GDBusConnection* connection, const gchar* bus_name,
                                      const gchar* object_path, const gchar* interface_name,
                                      const gchar* method_name, GVariant* parameters,
                                      const GVariantType* reply_type, GDBusCallFlags flags,
                                      gint timeout_msec, GCancellable* cancellable,
                                      GError** error) {
  const Glib* g = library.get();
  return g ? g->dbus_connection_call_sync(connection, bus_name, object_path, interface_name,
                                          method_name, parameters, reply_type, flags,
                                          timeout_msec, cancellable, error)
           : nullptr;
}

SecretService* secret_service_get_sync(SecretServiceFlags flags, GCancellable* cancellable,
                                       GError** error) {
  const Glib* g = library.get();
  return g ? g->service_get_sync(flags, cancellable, error) : nullptr;
}

// Null is also GLib's empty list, so without the library this looks like a search that matched
// nothing. A caller that must tell the two apart has to look at the service it got beforehand.
GList* secret_service_search_sync(SecretService* service, const SecretSchema* schema,
                                  GHashTable* attributes, SecretSearchFlags flags,
                                  GCancellable* cancellable, GError** error) {
  const Glib* g = library.get();
  return g ? g->service_search_sync(service, schema, attributes, flags, cancellable, error)
           : nullptr;
}

// The string belongs to the caller, who frees it with g_free.
gchar* secret_item_get_schema_name(SecretItem* item) {
  const Glib* g = library.get();
  return g ? g->item_get_schema_name(item) : nullptr;
}

// The library also returns null for an item whose secret is not loaded, so null does not prove
// that the library is absent.
SecretValue* secret_item_get_secret(SecretItem* item) {
  const Glib* g = library.get();
  return g ? g->item_get_secret(item) : nullptr;
}

// FALSE means nothing was stored, and without the library no error explains it.
gboolean secret_service_store_sync(SecretService* service, const SecretSchema* schema,
                                   GHashTable* attributes, const gchar* collection,
                                   const gchar* label, SecretValue* value,
                                   GCancellable* cancellable, GError** error) {
  const Glib* g = library.get();
  return g ? g->service_store_sync(service, schema, attributes, collection, label, value,
                                   cancellable, error)
           : FALSE;
}

gboolean secret_service_clear_sync(SecretService* service, const SecretSchema* schema,
                                   GHashTable* attributes, GCancellable* cancellable,
                                   GError** error) {
  const Glib* g = library.get();
  return g ? g->service_clear_sync(service, schema, attributes, cancellable, error) : FALSE;
}

// length counts bytes, with -1 for text that ends in a zero byte. The result is released with
// secret_value_unref.
SecretValue* secret_value_new(const gchar* secret, gssize length, const gchar* content_type) {
  const Glib* g = library.get();
  return g ? g->value_new(secret, length, content_type) : nullptr;
}

// The returned bytes belong to value and must not be used after its last unref. Without the
// library *length is set to 0, so that a caller pairing the pointer with the length does not read
// a stale count.
const gchar* secret_value_get(SecretValue* value, gsize* length) {
  const Glib* g = library.get();
  if (!g) {
    if (length) *length = 0;
    return nullptr;
  }
  return g->value_get(value, length);
}

}  // extern "C"
