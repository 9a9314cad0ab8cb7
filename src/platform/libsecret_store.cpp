/*
 * Reads, writes and deletes one token in the desktop's secret storage, addressed by the fixed
 * attribute pair service "revlane" and account "token". The store object keeps no state, so each
 * call goes to libsecret afresh. read_token tries the plain lookup first, which may prompt for an
 * unlock, and falls back to read_token_without_prompt to learn whether the item is missing or just
 * locked. libsecret's errors are turned into VaultError on the way out.
 */
#include "platform/libsecret_store.hpp"

#include <libsecret/secret.h>

namespace revlane {
namespace {

// DONT_MATCH_NAME lets lookups find items stored by other tools (secret-tool) with
// the same attributes.
const SecretSchema* token_schema() {
    // Static because callers get a pointer to it. The entry with a null name ends the attribute
    // list.
    static const SecretSchema schema = {
        "dev.revlane.app.Token",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

constexpr const char* kKeyringLocked = "the keyring that holds the token is locked";

// Takes ownership of the error and frees it, so the caller must not touch its pointer afterwards.
// A null error or message gives the generic text.
VaultError from_gerror(GError* error) {
    VaultError out{error && error->message ? error->message : "unknown credential store error"};
    g_clear_error(&error);
    return out;
}

}  // namespace

// Makes no contact with the service, so a missing one shows up at the first read, store or delete.
expected<std::unique_ptr<LibsecretStore>, VaultError> LibsecretStore::create() {
    return std::unique_ptr<LibsecretStore>(new LibsecretStore());
}

expected<std::optional<std::string>, VaultError> LibsecretStore::read_token() {
    GError* error = nullptr;
    // The attribute pairs are variadic and have to end with nullptr.
    gchar* secret = secret_password_lookup_sync(token_schema(), nullptr, &error, "service", "revlane", "account",
                                                "token", nullptr);
    if (error) return unexpected(from_gerror(error));
    // A lookup whose unlock prompt could not show (or was dismissed) finds nothing,
    // like a keyring without the item: only a look at the locked items tells them apart.
    if (!secret) return read_token_without_prompt();
    std::string token(secret);
    // The string belongs to libsecret and is released with its own function once copied.
    secret_password_free(secret);
    return std::optional<std::string>(std::move(token));
}

// Has three outcomes besides an error: a readable token, a locked-keyring error, or an empty
// optional when no item matches. A readable item wins over a locked one, so the locked error
// appears when no token could be read.
expected<std::optional<std::string>, VaultError> LibsecretStore::read_token_without_prompt() {
    GError* error = nullptr;
    GHashTable* attributes = secret_attributes_build(token_schema(), "service", "revlane", "account", "token", nullptr);
    // Without SECRET_SEARCH_UNLOCK nothing is unlocked, so nothing prompts.
    GList* items = secret_service_search_sync(nullptr, token_schema(), attributes,
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                              nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) return unexpected(from_gerror(error));
    std::optional<std::string> token;
    bool locked = false;
    for (GList* item = items; item; item = item->next) {
        auto* secret_item = static_cast<SecretItem*>(item->data);
        if (secret_item_get_locked(secret_item)) {
            locked = true;
            continue;
        }
        if (SecretValue* value = secret_item_get_secret(secret_item)) {
            // The text belongs to `value`, so it is copied before the unref. It can be null for a
            // secret that is not text, and the first usable item wins when several match.
            if (const gchar* text = secret_value_get_text(value); text && !token) token = text;
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    if (token) return token;
    if (locked) return unexpected(VaultError{kKeyringLocked});
    return std::optional<std::string>{};
}

expected<void, VaultError> LibsecretStore::store_token(const std::string& token) {
    GError* error = nullptr;
    // Saving again with the same attributes updates the existing item in the default collection
    // instead of adding a second one.
    gboolean stored = secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT, "Revlane GitHub token",
                                                 token.c_str(), nullptr, &error, "service", "revlane", "account",
                                                 "token", nullptr);
    if (error) return unexpected(from_gerror(error));
    if (!stored) return unexpected(VaultError{"the credential store refused the token"});
    return {};
}

expected<void, VaultError> LibsecretStore::delete_token() {
    GError* error = nullptr;
    gboolean removed =
        secret_password_clear_sync(token_schema(), nullptr, &error, "service", "revlane", "account", "token", nullptr);
    if (error) return unexpected(from_gerror(error));
    // libsecret reports a missing item as nothing removed, without an error.
    if (!removed) return unexpected(VaultError{"No matching entry found in secure storage"});
    return {};
}

}  // namespace revlane
