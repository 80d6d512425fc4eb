#include "shell/qt/ice_guard.h"

#include <QString>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <set>

#include "content_policy.h"

namespace nuvora::shell::qt {

namespace {

// The peer room's public STUN servers (studio/engines/peer_room/ice_servers.ts); Decart's client
// library defaults to the first. Tests and loopback set-ups pass an empty list, which needs nothing.
const std::vector<std::string_view> kStudioIceServers = {"stun:stun.l.google.com:19302",
                                                         "stun:stun1.l.google.com:19302"};

// Everything the guard uses is taken before any page script runs, and the configuration is read
// once into objects of the guard's own making (no prototype, own iterator), so neither a getter that
// answers differently the second time nor a patched Array or Object prototype changes what reaches
// the engine after the check. The constructor and setConfiguration are replaced with properties
// that cannot be redefined; instances are real peer connections.
constexpr char kGuardScript[] = R"JS((() => {
  'use strict';
  const STUDIO = __STUDIO__;
  const VENDORS = __VENDORS__;
  const { apply, construct, defineProperty, getPrototypeOf, setPrototypeOf } = Reflect;
  const create = Object.create;
  const isArray = Array.isArray;
  const iteratorKey = Symbol.iterator;
  const ErrorType = TypeError;
  const call = (method, self, ...args) => apply(method, self, args);
  const { toLowerCase, indexOf, slice, charCodeAt } = String.prototype;
  const addListener = EventTarget.prototype.addEventListener;
  const frameCount = Reflect.getOwnPropertyDescriptor(globalThis, 'length').get;
  const getOwn = Reflect.getOwnPropertyDescriptor;
  const fixed = (value) => ({ value, writable: false, enumerable: false, configurable: false });
  const data = (value) => ({ value, writable: true, enumerable: true, configurable: true });
  const refuse = (why) => {
    throw new ErrorType('Failed to configure the peer connection: ' + why);
  };

  const hostOf = (url) => {
    const colon = call(indexOf, url, ':');
    const scheme = call(toLowerCase, call(slice, url, 0, colon));
    if (scheme !== 'stun' && scheme !== 'stuns' && scheme !== 'turn' && scheme !== 'turns') return '';
    let end = colon + 1;
    while (end < url.length) {
      const c = call(charCodeAt, url, end);
      if (c === 58 || c === 63) break;  // ':' port, '?' transport
      const letter = (c >= 97 && c <= 122) || (c >= 65 && c <= 90) || (c >= 48 && c <= 57) || c === 45 || c === 46;
      if (!letter) return '';
      end += 1;
    }
    return call(toLowerCase, call(slice, url, colon + 1, end));
  };
  const underVendor = (host) => {
    for (let i = 0; i < VENDORS.length; i += 1) {
      const domain = VENDORS[i];
      if (host === domain) return true;
      const at = host.length - domain.length - 1;
      if (at > 0 && call(slice, host, at) === '.' + domain) return true;
    }
    return false;
  };
  const admitted = (url, hasLogin) => {
    for (let i = 0; i < STUDIO.length; i += 1) if (url === STUDIO[i] && !hasLogin) return true;
    const host = hostOf(url);
    return host !== '' && underVendor(host);
  };

  // A list the engine can read by index or by iteration, and nobody else can change.
  const ownList = (items) => {
    const list = [];
    for (let i = 0; i < items.length; i += 1) defineProperty(list, i, data(items[i]));
    defineProperty(list, iteratorKey, fixed(() => {
      let next = 0;
      const iterator = create(null);
      iterator.next = () => {
        const step = create(null);
        step.done = next >= items.length;
        step.value = step.done ? undefined : items[next++];
        return step;
      };
      return iterator;
    }));
    return list;
  };

  const serversOf = (given) => {
    if (given === undefined || given === null) return [];
    if (!isArray(given)) refuse('iceServers must be an array');
    const count = given.length;
    if (typeof count !== 'number' || count > 32) refuse('too many ICE servers');
    const out = [];
    for (let i = 0; i < count; i += 1) {
      const server = given[i];
      if (server === null || typeof server !== 'object') refuse('an ICE server must be an object');
      const urls = server.urls;
      const username = server.username;
      const credential = server.credential;
      const list = typeof urls === 'string' ? [urls] : isArray(urls) ? urls : refuse('an ICE server needs urls');
      const listed = list.length;
      if (typeof listed !== 'number' || listed > 8) refuse('too many ICE server URLs');
      for (let j = 0; j < listed; j += 1) {
        const url = list[j];
        if (typeof url !== 'string') refuse('an ICE server URL must be a string');
        if (username !== undefined && typeof username !== 'string') refuse('an ICE user name must be a string');
        if (credential !== undefined && typeof credential !== 'string') refuse('an ICE credential must be a string');
        const hasLogin = username !== undefined || credential !== undefined;
        if (!admitted(url, hasLogin)) refuse('the ICE server ' + url + ' is not one the studio uses');
        const entry = create(null);
        entry.urls = url;
        if (username !== undefined) entry.username = username;
        if (credential !== undefined) entry.credential = credential;
        out[out.length] = entry;
      }
    }
    return ownList(out);
  };

  const KEYS = ['bundlePolicy', 'certificates', 'iceCandidatePoolSize', 'iceTransportPolicy', 'rtcpMuxPolicy',
                'sdpSemantics', 'encodedInsertableStreams', 'offerExtmapAllowMixed'];
  const checked = (configuration) => {
    const safe = create(null);
    safe.iceServers = [];
    if (configuration === undefined || configuration === null) return safe;
    if (typeof configuration !== 'object') refuse('the configuration must be an object');
    for (let i = 0; i < KEYS.length; i += 1) {
      const value = configuration[KEYS[i]];
      if (value !== undefined) safe[KEYS[i]] = value;
    }
    safe.iceServers = serversOf(configuration.iceServers);
    return safe;
  };

  // Guards one window: its peer connection, and every same-origin frame that appears inside it (a
  // frame's first, empty document runs no injected script, yet its opener can reach its globals at
  // once). Insertion events are synchronous, so a frame is guarded before the inserting script goes on.
  const guard = (global) => {
    try {
      const current = getOwn(global, 'RTCPeerConnection');
      if (current === undefined || !current.configurable) return;  // guarded already, or none to guard
      guardPeerConnection(global);
    } catch (_) {
      return;  // another origin's frame: its own documents get this guard when they start
    }
    const guardFrames = () => {
      const count = call(frameCount, global);
      for (let i = 0; i < count; i += 1) guard(global[i]);
    };
    call(addListener, global, 'DOMNodeInsertedIntoDocument', guardFrames, true);
  };

  const guardPeerConnection = (global) => {
    const Original = global.RTCPeerConnection;
    if (typeof Original !== 'function') return;
    const prototype = Original.prototype;
    const originalSet = prototype.setConfiguration;
    const Guarded = function RTCPeerConnection(configuration, constraints) {
      if (new.target === undefined) refuse("please use the 'new' operator");
      const args = arguments.length > 1 ? [checked(configuration), constraints] : [checked(configuration)];
      return construct(Original, args, new.target);
    };
    const setConfiguration = {
      setConfiguration(configuration) {
        return apply(originalSet, this, [checked(configuration)]);
      },
    }.setConfiguration;
    defineProperty(Guarded, 'prototype', fixed(prototype));
    setPrototypeOf(Guarded, getPrototypeOf(Original));
    if (typeof Original.generateCertificate === 'function') {
      const generate = Original.generateCertificate;
      defineProperty(Guarded, 'generateCertificate', fixed(function generateCertificate(keygenAlgorithm) {
        return apply(generate, Original, [keygenAlgorithm]);
      }));
    }
    defineProperty(prototype, 'constructor', fixed(Guarded));
    defineProperty(prototype, 'setConfiguration', { ...fixed(setConfiguration), enumerable: true });
    defineProperty(global, 'RTCPeerConnection', fixed(Guarded));
    if ('webkitRTCPeerConnection' in global) defineProperty(global, 'webkitRTCPeerConnection', fixed(Guarded));
  };

  guard(globalThis);
})();
)JS";

std::string quoted_list(const auto& items) {
  std::string out = "[";
  for (const auto& item : items) {
    if (out.size() > 1) out += ", ";
    out += "'" + std::string(item) + "'";
  }
  return out + "]";
}

void replace(std::string& text, std::string_view marker, const std::string& value) {
  text.replace(text.find(marker), marker.size(), value);
}

}  // namespace

std::string ice_guard_script(const std::vector<std::string_view>& studio_servers,
                             const std::vector<std::string>& vendor_domains) {
  std::string script = kGuardScript;
  replace(script, "__STUDIO__", quoted_list(studio_servers));
  replace(script, "__VENDORS__", quoted_list(vendor_domains));
  return script;
}

std::vector<std::string> vendor_relay_domains() {
  std::set<std::string> domains;
  for (const auto& vendor : tools::vendor_sources()) {
    for (std::string_view source : vendor.connect) {
      source.remove_prefix(source.find("://") + 3);
      if (source.starts_with("*.")) source.remove_prefix(2);
      domains.emplace(source);
    }
  }
  return {domains.begin(), domains.end()};
}

void guardIceServers(QWebEngineScriptCollection& scripts) {
  QWebEngineScript guard;
  guard.setName(QStringLiteral("nuvora-ice-servers"));
  guard.setSourceCode(QString::fromStdString(ice_guard_script(kStudioIceServers, vendor_relay_domains())));
  guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
  guard.setWorldId(QWebEngineScript::MainWorld);
  // Every frame has its own RTCPeerConnection, so every frame gets the guard.
  guard.setRunsOnSubFrames(true);
  scripts.insert(guard);
}

}  // namespace nuvora::shell::qt
