#pragma once

#include <QString>
#include <mosquitto.h>

namespace phcom::publish {

// The functions of libmosquitto the publisher calls, taken from the library when publishing
// first starts rather than linked: a start of the tool that publishes nothing maps neither
// libmosquitto nor the TLS and Kerberos libraries it pulls in.
struct MosquittoApi {
    decltype(&::mosquitto_lib_init) lib_init;
    decltype(&::mosquitto_strerror) strerror;
    decltype(&::mosquitto_connack_string) connack_string;
    decltype(&::mosquitto_new) create;
    decltype(&::mosquitto_destroy) destroy;
    decltype(&::mosquitto_threaded_set) threaded_set;
    decltype(&::mosquitto_int_option) int_option;
    decltype(&::mosquitto_connect_callback_set) connect_callback_set;
    decltype(&::mosquitto_publish_callback_set) publish_callback_set;
    decltype(&::mosquitto_log_callback_set) log_callback_set;
    decltype(&::mosquitto_username_pw_set) username_pw_set;
    decltype(&::mosquitto_tls_set) tls_set;
    decltype(&::mosquitto_will_set) will_set;
    decltype(&::mosquitto_publish) publish;
    decltype(&::mosquitto_connect) connect;
    decltype(&::mosquitto_reconnect) reconnect;
    decltype(&::mosquitto_disconnect) disconnect;
    decltype(&::mosquitto_loop) loop;
};

// libmosquitto (libmosquitto.so.1), loaded and initialised on the first call; null, with the
// reason in *error, when it cannot be loaded or lacks a function.
const MosquittoApi* mosquittoApi(QString* error = nullptr);

} // namespace phcom::publish
