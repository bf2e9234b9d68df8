// The mobile update methods: whether a newer build exists, and its download.
#include "app_update/app_update.hpp"
#include "mail_base/release_site.hpp"
#include "mail_base/try.hpp"
#include "mail_core/engine.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

namespace mail_core::rpc {

using mail_records::write_release_json;

// Checks for a newer mobile build and downloads one, as two separate requests. Both work in the
// "updates" folder under the engine's data directory and ask the same release site. Nothing from
// the check is handed to the download here, so the caller passes the build and channel again.
RpcResult m_app_update(Engine& engine, const nlohmann::json& args) {
  OV_TRY(platform, read_text_arg(args, "platform"));
  OV_TRY(build, read_arg<std::uint64_t>(args, "build"));
  OV_TRY(channel, read_opt_text_arg(args, "channel"));
  OV_TRY(feed, read_opt_text_arg(args, "feed"));  // read and checked, then not used: the channel decides
  OV_TRY(offer, check_app_update(engine.data_dir / "updates", release_site_origin(), *platform, *build,
                                 channel->value_or("")));
  return write_release_json(*offer);
}

RpcResult m_download_app_update(Engine& engine, const nlohmann::json& args) {
  // Read as an unsigned 64-bit number, the same type as in m_app_update, so a build number can be
  // passed between the two unchanged.
  OV_TRY(build, read_arg<std::uint64_t>(args, "build"));
  OV_TRY(channel, read_opt_text_arg(args, "channel"));
  OV_TRY(feed, read_opt_text_arg(args, "feed"));
  OV_TRY(path, download_app_update(engine.data_dir / "updates", release_site_origin(), *build,
                                   channel->value_or("")));
  return nlohmann::json{{"path", path->string()}};
}

}  // namespace mail_core::rpc
