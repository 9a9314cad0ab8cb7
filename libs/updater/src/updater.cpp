/*
 * Finds a newer release over HTTP and installs it in place of the configured program. check
 * fetches the release document, picks the artifact for the configured target and offers an Update
 * only if its signed comment agrees. download_and_install repeats that signature check, streams
 * the body into a PendingInstall, verifies the finished temporary file and only then commits it.
 * Both report through their done callback, and the callbacks given to the client hold the Updater
 * through shared_from_this, so it has to be owned by a shared_ptr, as create arranges.
 */
#include "revlane/updater/updater.hpp"

#include "revlane/updater/install.hpp"

namespace revlane::updater {
namespace {

unexpected<UpdaterError> fail(std::string text) { return unexpected(UpdaterError{std::move(text)}); }

// Only 2xx counts, so a redirect that reaches this code is reported as a failure.
bool success(long status) { return status >= 200 && status < 300; }

}  // namespace

expected<std::shared_ptr<Updater>, UpdaterError> Updater::create(UpdaterConfig config, http::Client& client) {
    // Both texts are parsed while config is still whole; it is moved into the Updater at the end.
    auto key = minisign::PublicKey::parse(config.public_key);
    if (!key) return fail("invalid update public key: " + key.error());
    auto current = Version::parse(config.current_version);
    if (!current) return fail(current.error());
    return std::shared_ptr<Updater>(new Updater(std::move(config), *key, std::move(*current), client));
}

void Updater::check(std::function<void(CheckResult)> done) {
    http::Request request;
    request.url = m_config.endpoint;
    request.deadline = m_config.check_deadline;
    request.headers.push_back({"Accept", "application/json"});
    m_client.perform(std::move(request), [self = shared_from_this(), done = std::move(done)](expected<http::Response, std::string> response) {
        if (!response) return done(fail("could not fetch the release document: " + response.error()));
        if (!success(response->status))
            return done(fail("the update server answered " + std::to_string(response->status)));
        auto release = decode_release(response->body);
        if (!release) return done(fail(release.error()));
        // Having nothing newer is a success with an empty optional. This comes before the artifact
        // lookup, so an up-to-date program gets no error when the release has no build for its
        // target.
        if (release->version <= self->m_current) return done(std::optional<Update>{});
        auto artifact = release->platforms.find(self->m_config.target);
        if (artifact == release->platforms.end())
            return done(fail("the release " + release->version.text() + " has no build for " + self->m_config.target));
        Update update{self->m_config.current_version, release->version.text(), release->notes, release->pub_date,
                      artifact->second};
        // A release whose signature names another build is not available, whatever the
        // document says.
        if (auto named = self->check_signed_release(update); !named) return done(unexpected(named.error()));
        done(std::optional<Update>(std::move(update)));
    });
}

// The claims are read only after the global signature over the comment holds. The file's own
// signature cannot be checked yet, so the parsed signature is returned for use on the downloaded
// bytes.
expected<minisign::Signature, UpdaterError> Updater::check_signed_release(const Update& update) const {
    auto signature = minisign::Signature::parse(update.artifact.signature);
    if (!signature) return fail(signature.error());
    if (auto trusted = minisign::verify_trusted_comment(m_key, *signature); !trusted) return fail(trusted.error());
    auto published = Version::parse(update.version);
    if (!published) return fail(published.error());
    if (auto named = check_signed_claim(signature->trusted_comment, *published, m_config.target, m_current); !named)
        return fail(named.error());
    return std::move(*signature);
}

// An early failure calls done before this function returns; later results arrive through the
// client's callback. Neither callback captures update.
void Updater::download_and_install(const Update& update, InstallProgress progress,
                                   std::function<void(InstallResult)> done) {
    // The signature and what it names are checked before a byte is downloaded: a
    // release that cannot be installed is not worth fetching.
    auto signature = check_signed_release(update);
    if (!signature) return done(unexpected(signature.error()));
    auto pending = PendingInstall::begin(m_config.program);
    if (!pending) return done(fail(pending.error()));

    // State shared by the chunk callback and the completion callback, each of which holds the
    // shared_ptr. refusal carries the reason for stopping from the first to the second.
    struct Download {
        PendingInstall file;
        InstallProgress progress;
        std::uint64_t limit = 0;
        std::uint64_t received = 0;
        std::optional<std::string> refusal;
    };
    auto download = std::make_shared<Download>(
        Download{std::move(*pending), std::move(progress), m_config.max_download_bytes, 0, std::nullopt});

    http::Request request;
    request.url = update.artifact.url;
    request.deadline = m_config.download_deadline;
    // A broken or hostile server may send without end: the transfer ends at the first
    // chunk past what is allowed, before that chunk is written.
    request.on_body_chunk = [download](std::string_view chunk, std::optional<std::uint64_t> total) {
        auto refuse = [&](std::string text) {
            download->refusal = std::move(text);
            return false;
        };
        // An announced size over the limit is refused at the first chunk. Without an announced
        // size, only the running count below limits the transfer.
        if (total && *total > download->limit)
            return refuse("the update is " + std::to_string(*total) + " bytes, more than the " +
                          std::to_string(download->limit) + " allowed");
        // The chunk is counted before it is written: with a limit of 100 and 90 bytes received, a
        // chunk of 20 makes 110 and none of it reaches the file.
        download->received += chunk.size();
        if (download->received > download->limit)
            return refuse("the update is larger than the " + std::to_string(download->limit) + " bytes allowed");
        if (total && download->received > *total)
            return refuse("the update server sent more than the " + std::to_string(*total) + " bytes it announced");
        if (auto written = download->file.write(chunk); !written) return refuse(written.error());
        if (download->progress.on_chunk) download->progress.on_chunk(chunk.size(), total);
        return true;
    };
    m_client.perform(std::move(request), [self = shared_from_this(), download, signature = *signature,
                                          done = std::move(done)](expected<http::Response, std::string> response) {
        // A failure leaves nothing behind before it is reported.
        auto failed = [&](std::string text) {
            download->file.abandon();
            done(fail(std::move(text)));
        };
        // The refusal is tested first because stopping the transfer may also surface as a client
        // error, which would hide the real reason.
        if (download->refusal) return failed(*download->refusal);
        if (!response) return failed("could not download the update: " + response.error());
        if (!success(response->status))
            return failed("the update server answered " + std::to_string(response->status) + " for the download");
        if (download->progress.on_download_finished) download->progress.on_download_finished();
        // Writing has to be finished before verification, which reads the file back by its path.
        if (auto flushed = download->file.finish_writing(); !flushed) return failed(flushed.error());
        // The signature is checked on the temporary file itself, the one commit then installs. A
        // body that was cut short fails here, because its bytes differ from the signed ones.
        if (auto verified = minisign::verify_file(self->m_key, signature, download->file.temporary_file()); !verified)
            return failed(verified.error());
        if (auto installed = download->file.commit(); !installed) return failed(installed.error());
        done({});
    });
}

}  // namespace revlane::updater
