/*
 * Finds libmosquitto at run time and fills a table of its functions. The one Loaded object opens
 * the library, resolves the names in turn and then initialises it, leaving either ok set or a
 * reason in error. mosquittoApi() makes that object on its first call and answers later calls from
 * the same outcome, so a failed load is not tried again.
 */
#include "publish/mosquittoapi.h"

#include <QLibrary>

namespace phcom::publish {

namespace {

struct Loaded {
    QLibrary library{QStringLiteral("mosquitto"), 1};
    MosquittoApi api{};
    bool ok = false;
    QString error;

    Loaded() {
        if (!library.load()) {
            error = library.errorString();
            return;
        }
        bool all = true;
        // The cast takes its target type from the member passed in, so the pointer gets the
        // signature mosquitto.h declares.
        const auto take = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                library.resolve(name));
            // Only the first missing function sets error; later ones leave that text alone.
            if (!function && all) {
                all = false;
                error = library.errorString();
            }
        };
        take(api.lib_init, "mosquitto_lib_init");
        take(api.strerror, "mosquitto_strerror");
        take(api.connack_string, "mosquitto_connack_string");
        take(api.create, "mosquitto_new");
        take(api.destroy, "mosquitto_destroy");
        take(api.threaded_set, "mosquitto_threaded_set");
        take(api.int_option, "mosquitto_int_option");
        take(api.connect_callback_set, "mosquitto_connect_callback_set");
        take(api.publish_callback_set, "mosquitto_publish_callback_set");
        take(api.log_callback_set, "mosquitto_log_callback_set");
        take(api.username_pw_set, "mosquitto_username_pw_set");
        take(api.tls_set, "mosquitto_tls_set");
        take(api.will_set, "mosquitto_will_set");
        take(api.publish, "mosquitto_publish");
        take(api.connect, "mosquitto_connect");
        take(api.reconnect, "mosquitto_reconnect");
        take(api.disconnect, "mosquitto_disconnect");
        take(api.loop, "mosquitto_loop");
        // The && matters: with a function missing, lib_init itself may be null.
        ok = all && api.lib_init() == MOSQ_ERR_SUCCESS;
        if (all && !ok)
            error = QStringLiteral("mosquitto_lib_init failed");
    }
};

} // namespace

const MosquittoApi* mosquittoApi(QString* error) {
    // Made on first use and kept: the library stays loaded while the process runs.
    static Loaded* const loaded = new Loaded;
    if (!loaded->ok && error)
        *error = loaded->error;
    return loaded->ok ? &loaded->api : nullptr;
}

} // namespace phcom::publish
