#include "platform/libsecret_store.hpp"

#include <libsecret/secret.h>

namespace revlane {
namespace {

// DONT_MATCH_NAME lets lookups find items stored by other tools (secret-tool) with
// the same attributes.
const SecretSchema* token_schema() {
    static const SecretSchema schema = {
        "dev.revlane.app.Token",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

VaultError from_gerror(GError* error) {
    VaultError out{error && error->message ? error->message : "unknown credential store error"};
    g_clear_error(&error);
    return out;
}

}  // namespace

expected<std::unique_ptr<LibsecretStore>, VaultError> LibsecretStore::create() {
    return std::unique_ptr<LibsecretStore>(new LibsecretStore());
}

expected<std::optional<std::string>, VaultError> LibsecretStore::read_token() {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(token_schema(), nullptr, &error, "service", "revlane", "account",
                                                "token", nullptr);
    if (error) return unexpected(from_gerror(error));
    if (!secret) return std::optional<std::string>{};
    std::string token(secret);
    secret_password_free(secret);
    return std::optional<std::string>(std::move(token));
}

expected<void, VaultError> LibsecretStore::store_token(const std::string& token) {
    GError* error = nullptr;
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
