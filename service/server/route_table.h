#pragma once

#include "service/server/routes.h"

#include <QString>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

struct ServiceContext;

// A module's plain routes as one table: a row per path with its named handler, so that the
// module's file reads as the list of what it serves. `State` is what every handler of the table
// is given: the service context, or a module's own state built on it. Routes of another kind
// (forms, sockets, streamed bodies, test-only routes) are registered beside the table.
template <typename State = ServiceContext>
struct RouteRow {
    enum class Method { get, post };
    Method method;
    const char* path;
    Access access;
    Reply (*handler)(State&, Request&);
    // A POST's body limit; 0 for the router's default.
    qint64 maxBodyBytes = 0;
};

template <typename State = ServiceContext>
constexpr RouteRow<State> getRoute(const char* path, Access access, Reply (*handler)(State&, Request&)) {
    return {RouteRow<State>::Method::get, path, access, handler};
}

template <typename State = ServiceContext>
constexpr RouteRow<State> postRoute(const char* path, Access access, Reply (*handler)(State&, Request&),
                                    qint64 maxBodyBytes = 0) {
    return {RouteRow<State>::Method::post, path, access, handler, maxBodyBytes};
}

// Registers every row in order, each handler given `stateOf()`.
template <typename State, typename StateOf>
void addRouteTableOf(Routes& routes, std::span<const RouteRow<State>> rows, const StateOf& stateOf) {
    for (const RouteRow<State>& row : rows) {
        const QString path = QString::fromLatin1(row.path);
        Handler handler = [stateOf, fn = row.handler](Request& request) { return fn(stateOf(), request); };
        if (row.method == RouteRow<State>::Method::post) {
            routes.post(path, row.access, std::move(handler), row.maxBodyBytes);
        } else {
            routes.get(path, row.access, std::move(handler));
        }
    }
}

// Registers every row in order; `state` must outlive `routes`.
template <typename State>
void addRouteTable(Routes& routes, State& state,
                   std::type_identity_t<std::span<const RouteRow<State>>> rows) {
    addRouteTableOf(routes, rows, [&state]() -> State& { return state; });
}

// The same for a module's own state, which the routes keep.
template <typename State>
void addRouteTable(Routes& routes, std::shared_ptr<State> state,
                   std::type_identity_t<std::span<const RouteRow<State>>> rows) {
    addRouteTableOf(routes, rows, [state]() -> State& { return *state; });
}
