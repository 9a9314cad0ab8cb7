/*
 * Checks GraphQL data against fixed descriptions of the expected records and rebuilds it with just
 * the members those descriptions name. Small builder functions compose immutable shape trees,
 * which are created on first use and shared afterwards. normalise walks a shape and a value side
 * by side, calling normalise_fields for records, and stops at the first mismatch with an error
 * that tells where it was found. Callers enter through a whole operation's data, a single record,
 * or a viewer that becomes a ViewerProfile.
 */
#include "revlane/github/model.hpp"

#include <memory>
#include <vector>

#include "revlane/base/decode.hpp"

namespace revlane::github {
namespace {

// A description of one selection: what kind of JSON value it holds and, for
// objects, the members in the order the model writes them.
struct Shape;
using ShapePtr = std::shared_ptr<const Shape>;

// The key is a view, and shapes live until the program ends, so it must point at text that lasts
// as long, such as a string literal.
struct Field {
    std::string_view key;
    ShapePtr shape;
};

// Which members matter depends on `kind`: Object reads `fields`, List reads `item`, TypeName reads
// `variants`, and SearchNode reads `fields`, `variants` and `selected`. The builders below fill
// them by position, so reordering the members means changing each builder.
struct Shape {
    enum class Kind {
        Text,
        Integer,
        Boolean,
        EnumText,   // a GraphQL enumeration: any value name is carried as text
        TypeName,   // a `__typename` that must be one of `variants`
        Object,
        List,
        SearchNode  // a union member tagged by `__typename`; `selected` has a record
    };
    Kind kind;
    // Accepts a null value and, for a member of an object, its absence as well.
    bool nullable = false;
    std::vector<Field> fields;
    ShapePtr item;
    std::vector<std::string_view> variants;
    std::string_view selected;
};

// Suits kinds that need no further description. A List made here would have no `item`, which
// normalise dereferences.
ShapePtr make(Shape::Kind kind, bool nullable = false) {
    return std::make_shared<const Shape>(Shape{kind, nullable, {}, nullptr, {}, {}});
}
ShapePtr text() { return make(Shape::Kind::Text); }
ShapePtr text_or_null() { return make(Shape::Kind::Text, true); }
ShapePtr integer() { return make(Shape::Kind::Integer); }
ShapePtr integer_or_null() { return make(Shape::Kind::Integer, true); }
ShapePtr boolean() { return make(Shape::Kind::Boolean); }
ShapePtr enum_text(bool nullable = false) { return make(Shape::Kind::EnumText, nullable); }
ShapePtr type_name(std::vector<std::string_view> variants) {
    return std::make_shared<const Shape>(Shape{Shape::Kind::TypeName, false, {}, nullptr, std::move(variants), {}});
}
// The order of `fields` is the order in which normalise_fields checks and writes the members.
ShapePtr object(std::vector<Field> fields, bool nullable = false) {
    return std::make_shared<const Shape>(Shape{Shape::Kind::Object, nullable, std::move(fields), nullptr, {}, {}});
}
ShapePtr list(ShapePtr item, bool nullable = false) {
    return std::make_shared<const Shape>(Shape{Shape::Kind::List, nullable, {}, std::move(item), {}, {}});
}
// Shapes are shared and constant, so this changes a copy. repository_shape(), for instance, stays
// non-null for decode_repository while lists use a nullable copy. Nested shapes are shared, not
// duplicated.
ShapePtr nullable(ShapePtr shape) {
    Shape copy = *shape;
    copy.nullable = true;
    return std::make_shared<const Shape>(std::move(copy));
}

// Lists every tag a search node may carry, not just the selected ones. A tag outside the list
// fails the whole decode.
const std::vector<std::string_view> kSearchResultKinds = {"App",          "Discussion",  "Issue", "MarketplaceListing",
                                                          "Organization", "PullRequest", "Repository", "User"};

// Takes just the fields of `record`, which must therefore be an Object shape; the tag is handled
// by the SearchNode case in normalise.
ShapePtr search_node(std::string_view selected, ShapePtr record) {
    return std::make_shared<const Shape>(
        Shape{Shape::Kind::SearchNode, true, record->fields, nullptr, kSearchResultKinds, selected});
}

// Both the list and its entries may be null, but the surrounding object may not. {"nodes": null}
// and {"nodes": [null]} pass and keep their nulls, so readers of the result must expect them.
ShapePtr nodes_of(ShapePtr item) { return object({{"nodes", list(nullable(std::move(item)), true)}}); }

// The local static is built once, even when several threads call first, so the returned reference
// stays valid.
const ShapePtr& pull_request_shape() {
    static const ShapePtr shape = [] {
        auto context = object({{"state", enum_text()},
                               {"context", text()},
                               {"description", text_or_null()},
                               {"targetUrl", text_or_null()}});
        // The rollup, its commit and the commit's status can each be null on their own, so a
        // reader has to check all three levels before reaching `contexts`.
        auto status = object({{"state", enum_text()}, {"contexts", list(context)}}, true);
        auto commit = object({{"status", status}}, true);
        return object({
            {"id", text()},
            {"number", integer()},
            {"title", text()},
            {"url", text()},
            {"isDraft", boolean()},
            {"isInMergeQueue", boolean()},
            {"mergeable", enum_text()},
            {"state", enum_text()},
            {"reviewDecision", enum_text(true)},
            {"totalCommentsCount", integer_or_null()},
            {"statusCheckRollup", object({{"state", enum_text()}, {"commit", commit}}, true)},
            {"autoMergeRequest", object({{"enabledAt", text_or_null()}}, true)},
            {"author", object({{"login", text()},
                               {"url", text()},
                               {"avatarUrl", text()},
                               {"__typename", type_name({"Bot", "EnterpriseUserAccount", "Mannequin",
                                                         "Organization", "User"})}},
                              true)},
            {"repository", object({{"owner", object({{"login", text()}, {"__typename", type_name({"Organization", "User"})}})},
                                   {"name", text()},
                                   {"url", text()}})},
            {"baseRefName", text()},
            {"headRefName", text()},
            {"createdAt", text()},
            {"mergedAt", text_or_null()},
        });
    }();
    return shape;
}

const ShapePtr& repository_shape() {
    static const ShapePtr shape = [] {
        // One shape serves the three counters below, which is possible because shapes do not
        // change after construction.
        auto count = object({{"totalCount", integer()}});
        return object({
            {"id", text()},
            {"name", text()},
            {"url", text()},
            {"isPrivate", boolean()},
            {"isInOrganization", boolean()},
            {"stargazerCount", integer()},
            {"pullRequests", count},
            {"hasIssuesEnabled", boolean()},
            {"hasDiscussionsEnabled", boolean()},
            {"hasProjectsEnabled", boolean()},
            {"hasWikiEnabled", boolean()},
            {"homepageUrl", text_or_null()},
            {"issues", count},
            {"discussions", count},
            {"owner", object({{"login", text()},
                              {"avatarUrl", text()},
                              {"__typename", type_name({"Organization", "User"})}})},
        });
    }();
    return shape;
}

const ShapePtr& organization_shape() {
    static const ShapePtr shape =
        object({{"login", text()}, {"name", text_or_null()}, {"avatarUrl", text()}, {"url", text()}});
    return shape;
}

// The first call builds all four trees, whichever operation it asks for. Each tree starts at the
// `data` member of the response, so its top level names the operation's root fields.
const ShapePtr& data_shape(Operation operation) {
    static const ShapePtr user_profile = object({{"viewer", object({{"login", text()},
                                                                    {"avatarUrl", text()},
                                                                    {"email", text()},
                                                                    {"url", text()},
                                                                    {"organizations", nodes_of(organization_shape())}})}});
    static const ShapePtr homepage = object({{"viewer", object({{"pullRequests", nodes_of(pull_request_shape())},
                                                                {"topRepositories", nodes_of(repository_shape())}})}});
    static const ShapePtr search_pull_request =
        object({{"search", nodes_of(search_node("PullRequest", pull_request_shape()))}});
    static const ShapePtr find_repositories =
        object({{"search", nodes_of(search_node("Repository", repository_shape()))}});
    // With no default label, a compiler's switch warning can point at an operation added without a
    // case. Until it has one, such an operation would be checked against the repository search
    // shape.
    switch (operation) {
        case Operation::UserProfile: return user_profile;
        case Operation::Homepage: return homepage;
        case Operation::SearchPullRequest: return search_pull_request;
        case Operation::FindRepositories: break;
    }
    return find_repositories;
}

// Two variants, "Organization" and "User", give "expected one of `Organization`, `User`".
std::string expected_one_of(const std::vector<std::string_view>& variants) {
    std::string out = "expected one of ";
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (i) out += ", ";
        out += "`" + std::string(variants[i]) + "`";
    }
    return out;
}

// An empty path means the root of a record decoded on its own, where there is no location to name.
std::string at(const std::string& path) { return path.empty() ? std::string() : " at `" + path + "`"; }

// Declared ahead because normalise and normalise_fields call each other.
expected<Json, std::string> normalise(const Shape& shape, const Json& value, const std::string& path);

// `value` must already be known to be an object; both callers check that. `out` comes in from the
// caller so that a search node can put its tag in first. Members the shape does not name are left
// out without an error.
expected<Json, std::string> normalise_fields(const std::vector<Field>& fields, const Json& value, const std::string& path,
                                             Json out) {
    for (const auto& field : fields) {
        // Path "data" and key "viewer" give "data.viewer"; an empty path gives the bare key,
        // without a leading dot.
        const std::string field_path = path.empty() ? std::string(field.key) : path + "." + std::string(field.key);
        auto it = value.find(field.key);
        if (it == value.end()) {
            // GitHub leaves nothing out, but a nullable member that is missing reads as null.
            if (field.shape->nullable) {
                out[std::string(field.key)] = nullptr;
                continue;
            }
            // The location is the enclosing object, since the member itself does not exist: a
            // viewer without a login reads "missing field `login` at `data.viewer`".
            return unexpected("missing field `" + std::string(field.key) + "`" + at(path));
        }
        auto member = normalise(*field.shape, *it, field_path);
        // The first error ends the walk and is passed up unchanged, as it already holds its full
        // path.
        if (!member) return member;
        out[std::string(field.key)] = std::move(*member);
    }
    return out;
}

expected<Json, std::string> normalise(const Shape& shape, const Json& value, const std::string& path) {
    using Kind = Shape::Kind;
    // Comes before the kind checks, so a nullable shape of any kind accepts null. For the other
    // shapes null falls through and is reported as a wrong type.
    if (value.is_null() && shape.nullable) return Json(nullptr);
    auto wrong = [&](std::string_view what) -> expected<Json, std::string> {
        return unexpected(invalid_type(value, what) + at(path));
    };
    switch (shape.kind) {
        case Kind::Text:
        case Kind::EnumText:
            if (!value.is_string()) return wrong("a string");
            return value;
        case Kind::Integer:
            // Tests how the number was parsed, not its value: 3.0 is held as a floating-point
            // number and refused.
            if (!value.is_number_integer()) return wrong("i64");
            return value;
        case Kind::Boolean:
            if (!value.is_boolean()) return wrong("a boolean");
            return value;
        case Kind::TypeName: {
            if (!value.is_string()) return wrong("a string");
            const auto& name = value.get_ref<const std::string&>();
            // Type names are compared exactly, including case. EnumText above has no such list, so
            // a new enumeration value from GitHub passes through, while a new type name is an
            // error.
            for (auto variant : shape.variants)
                if (variant == name) return value;
            return unexpected("unknown variant `" + name + "`, " + expected_one_of(shape.variants) + at(path));
        }
        case Kind::Object:
            if (!value.is_object()) return wrong("a map");
            return normalise_fields(shape.fields, value, path, Json::object());
        case Kind::List: {
            if (!value.is_array()) return wrong("a sequence");
            Json out = Json::array();
            for (std::size_t i = 0; i < value.size(); ++i) {
                // The index becomes part of the path, as in "data.search.nodes[2]". Null entries
                // are kept in place, so positions in the result match those in the response.
                auto item = normalise(*shape.item, value[i], path + "[" + std::to_string(i) + "]");
                if (!item) return item;
                out.push_back(std::move(*item));
            }
            return out;
        }
        // When PullRequest is selected, {"__typename": "Issue", "title": "x"} becomes
        // {"__typename": "Issue"}; a PullRequest node keeps its tag and must have the record's
        // required members. An unlisted tag is an error rather than a skipped entry.
        case Kind::SearchNode: {
            if (!value.is_object()) return wrong("a map");
            auto tag = value.find("__typename");
            if (tag == value.end()) return unexpected("missing field `__typename`" + at(path));
            if (!tag->is_string()) return unexpected(invalid_type(*tag, "a string") + at(path + ".__typename"));
            const auto& name = tag->get_ref<const std::string&>();
            bool known = false;
            for (auto variant : shape.variants) known = known || variant == name;
            if (!known) return unexpected("unknown variant `" + name + "`, " + expected_one_of(shape.variants) + at(path));
            Json out = Json::object();
            out["__typename"] = name;
            // Only the kind the fragment selects has members; every other kind is its tag alone.
            if (name != shape.selected) return out;
            // The tag is already in `out`, and the record's fields are added after it.
            return normalise_fields(shape.fields, value, path, std::move(out));
        }
    }
    // Each kind returns inside the switch, so this is reached just for a value outside the
    // enumeration.
    return wrong("a value");
}

}  // namespace

// These names are sent as `operationName`, so they must match the operations in the GraphQL
// document letter for letter.
std::string_view operation_name(Operation operation) {
    switch (operation) {
        case Operation::UserProfile: return "UserProfile";
        case Operation::Homepage: return "Homepage";
        case Operation::SearchPullRequest: return "SearchPullRequest";
        case Operation::FindRepositories: break;
    }
    return "FindRepositories";
}

// The path starts at "data", so error locations read as they would in the full response.
expected<Json, std::string> decode_operation_data(Operation operation, const Json& data) {
    return normalise(*data_shape(operation), data, "data");
}

// Decodes one record outside a response, so error paths start at the record's own members. The
// record itself may not be null.
expected<Json, std::string> decode_pull_request(const Json& value) {
    return normalise(*pull_request_shape(), value, "");
}

expected<Json, std::string> decode_repository(const Json& value) { return normalise(*repository_shape(), value, ""); }

expected<ViewerProfile, std::string> ViewerProfile::from_viewer(const Json& viewer) {
    // Relies on `viewer` being the first member of the UserProfile shape. Checking again is
    // harmless for data that was already normalised, and it lets this function accept a raw viewer
    // too.
    auto checked = normalise(*data_shape(Operation::UserProfile)->fields.front().shape, viewer, "viewer");
    if (!checked) return unexpected(checked.error());
    ViewerProfile profile;
    // The check above has proved that these four members are present and hold strings, so the
    // conversions cannot fail.
    profile.login = (*checked)["login"].get<std::string>();
    profile.avatar_url = (*checked)["avatarUrl"].get<std::string>();
    profile.email = (*checked)["email"].get<std::string>();
    profile.url = (*checked)["url"].get<std::string>();
    // Kept as checked JSON, including the `nodes` wrapper and any null entries. The token's
    // expiration is left unset here, because fetch_profile takes it from a response header.
    profile.organizations = (*checked)["organizations"];
    return profile;
}

Json ViewerProfile::to_json() const {
    Json out = Json::object();
    out["login"] = login;
    out["avatarUrl"] = avatar_url;
    out["email"] = email;
    out["url"] = url;
    out["organizations"] = organizations;
    // The key is written even when no expiration is known, with null as its value, so readers can
    // rely on its presence.
    out["tokenExpireAt"] = token_expire_at ? Json(*token_expire_at) : Json(nullptr);
    return out;
}

}  // namespace revlane::github
