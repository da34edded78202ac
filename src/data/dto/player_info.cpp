/*
 * Reads and writes the player settings and TV servers, and builds player-page and download
 * addresses. Addresses are made in layers: appendQueryParam adds one encoded parameter,
 * addVoiceToUrl and getWebViewUrl chain it, and createDownloadLink encodes the finished page
 * address once more behind the download prefix. The server choice works on the list that fromJson
 * has read. The address and choice methods return new values and leave the record unchanged.
 */
#include "data/dto/player_info.h"

#include "data/percent_encoding.h"
#include "data/url_utils.h"

namespace zyn {

using namespace json;

TvServer TvServer::fromJson(const Json &json)
{
    TvServer s;
    s.id = _intOr(_pick(json, {"_id", "id"}));
    s.name = _strOr(field(json, "name"), QStringLiteral("???"));
    s.domain = _strOr(field(json, "domain"));
    return s;
}

Json TvServer::toJson() const
{
    Json j = Json::object();
    // Written under "_id", the name that fromJson tries first.
    j["_id"] = id;
    j["name"] = name.toStdString();
    j["domain"] = domain.toStdString();
    return j;
}

PlayerInfo PlayerInfo::fromJson(const Json &json)
{
    PlayerInfo p;
    p.mainDomain = _str(field(json, "main_domain"));
    p.adverDomain = _normUrl(_str(field(json, "adver_domain")));
    p.timeout = _intOr(field(json, "timeout"), 30);
    p.apiCcdn = _str(field(json, "api_ccdn"));
    p.domainCcdn = _normUrl(_str(field(json, "domain_ccdn")));
    p.blockedDomains = textList(field(json, "blocked_domains"));
    p.watchLink = _normUrl(_str(field(json, "watch_link")));
    p.downloadLink = _normUrl(_str(field(json, "download_link")));
    p.tvAlert = _normUrl(_str(field(json, "tv_alert")));
    p.tvAlertLink = _normUrl(_str(field(json, "tv_alert_link")));
    p.proLink = _normUrl(_str(field(json, "pro_link")));
    p.servers = listField<TvServer>(field(json, "servers"));
    return p;
}

Json PlayerInfo::toJson() const
{
    Json j = Json::object();
    j["main_domain"] = text(mainDomain);
    j["adver_domain"] = text(adverDomain);
    j["timeout"] = timeout;
    j["api_ccdn"] = text(apiCcdn);
    j["domain_ccdn"] = text(domainCcdn);
    j["blocked_domains"] = textArray(blockedDomains);
    j["watch_link"] = text(watchLink);
    j["download_link"] = text(downloadLink);
    j["tv_alert"] = text(tvAlert);
    j["tv_alert_link"] = text(tvAlertLink);
    j["pro_link"] = text(proLink);
    j["servers"] = array(servers);
    return j;
}

QString PlayerInfo::appendQueryParam(const QString &address, const QString &key, const QString &value)
{
    // Only the value is encoded. The key goes in as it is, so it must already be fit for an
    // address.
    const QChar separator = address.contains(u'?') ? u'&' : u'?';
    return address + separator + key + u'=' + encodeFormValue(value);
}

QString PlayerInfo::addVoiceToUrl(const QString &address, const QString &voice)
{
    if (voice.isEmpty())
        return address;
    return appendQueryParam(address, QStringLiteral("oneSound"), voice);
}

QString PlayerInfo::getWebViewUrl(const QString &address, const QString &voice, const QString &siteHost)
{
    QString url = appendQueryParam(address, QStringLiteral("episodesOpen"), QStringLiteral("false"));
    url = appendQueryParam(url, QStringLiteral("sharing"), QStringLiteral("false"));
    url = addVoiceToUrl(url, voice);
    // Tested on the whole text built so far, so a host already named in the address wins over
    // siteHost.
    if (!url.contains(u"host="))
        url = appendQueryParam(url, QStringLiteral("host"), siteHost);
    return url;
}

QString PlayerInfo::_urlEncodeJava(const QString &text)
{
    // JavaScript's encodeURIComponent with every "%20" then turned into "+": only a space gives
    // "%20" there, so this is the form rule keeping the marks JavaScript keeps.
    return encodeFormValue(text, KeptMarks::JavaScript);
}

QString PlayerInfo::createDownloadLink(const QString &address, const QString &voice) const
{
    // The voice ends up encoded twice. "A B" first becomes oneSound=A+B in the page address, and
    // behind the prefix that part reads oneSound%3DA%2BB, so undoing the outer layer gives the
    // page address back intact.
    const QString page = addVoiceToUrl(address, voice);
    if (downloadLink.isNull())
        return normalizeHttpUrl(page);
    // No separator: the prefix carries its own (for example a trailing "link=").
    return normalizeHttpUrl(downloadLink + _urlEncodeJava(page));
}

std::optional<TvServer> PlayerInfo::getPreferredTvServer(int preferredTvServerId) const
{
    if (servers.isEmpty())
        return std::nullopt;
    if (servers.size() == 1)
        return servers.first();
    // The wanted number is the outer loop, so preference beats list order: with servers 29, 35 and
    // 12 and a stored 7, nothing matches 7 and 35 is returned although 29 stands earlier. A stored
    // -1 is skipped and matches no server.
    for (const int wanted : {preferredTvServerId, 35, 29}) {
        if (wanted == -1)
            continue;
        for (const TvServer &s : servers) {
            if (s.id == wanted)
                return s;
        }
    }
    return servers.first();
}

QString PlayerInfo::_normUrl(const QString &text)
{
    // Returned untouched, so that a null prefix stays null for the test in createDownloadLink.
    if (text.isEmpty())
        return text;
    return normalizeHttpUrl(text);
}

} // namespace zyn
