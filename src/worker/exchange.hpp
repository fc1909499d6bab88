#pragma once

// The kinds of exchange on the worker's channels. messages.hpp lists every
// exchange once; the two message variants, the reply that answers each
// request and which requests go one at a time all come from that list.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <variant>

namespace vl {

// How the user interface sends a request. One of `one_at_a_time` goes
// through submit_request, which refuses it while another is in flight, and
// its reply ends the request in flight; the others go straight to the worker.
enum class Gate : std::uint8_t { none, one_at_a_time };

// `Outcome`: the reply's member that holds the value or the failure text.
template <class Reply, auto Outcome>
concept OutcomeOf = (std::is_void_v<Reply> && std::is_null_pointer_v<decltype(Outcome)>) ||
                    requires(const Reply& r) {
  { (r.*Outcome).ok() } -> std::same_as<bool>;
};

// A request and the reply the worker answers it with. A void reply: the
// worker answers nothing; a void request: the reply comes from elsewhere.
template <class Request, class Reply, auto Outcome = nullptr, Gate G = Gate::none>
requires OutcomeOf<Reply, Outcome> &&(G == Gate::none || !std::is_void_v<Request>)struct Exchange {
  using RequestType = Request;
  using ReplyType = Reply;
  static constexpr auto outcome = Outcome;
  static constexpr Gate gate = G;
};

namespace detail {

template <class... T>
struct Types {};

// The variant of the types that are not void, in their order.
template <class Done, class... T>
struct NonVoid;
template <class... Done>
struct NonVoid<Types<Done...>> {
  using Variant = std::variant<Done...>;
};
template <class... Done, class T, class... Rest>
struct NonVoid<Types<Done...>, T, Rest...>
    : NonVoid<std::conditional_t<std::is_void_v<T>, Types<Done...>, Types<Done..., T>>, Rest...> {};

template <class E>
using RequestOf = typename E::RequestType;
template <class E>
using ReplyOf = typename E::ReplyType;

// The one exchange of E... whose `Side` is T.
template <class T, template <class> class Side, class... E>
struct ExchangeOf {
  static constexpr std::size_t index = [] {
    constexpr bool match[] = {std::is_same_v<T, Side<E>>...};
    std::size_t found = sizeof...(E), count = 0;
    for (std::size_t i = 0; i < sizeof...(E); ++i) {
      if (match[i]) {
        found = i;
        ++count;
      }
    }
    return count == 1 ? found : sizeof...(E);
  }();
  static_assert(index < sizeof...(E), "a message of no exchange, or of more than one");
  using Type = std::tuple_element_t<index, std::tuple<E...>>;
};

}  // namespace detail

template <class... E>
struct ExchangeList {
  using Requests = typename detail::NonVoid<detail::Types<>, detail::RequestOf<E>...>::Variant;
  using Replies = typename detail::NonVoid<detail::Types<>, detail::ReplyOf<E>...>::Variant;
  template <class Request>
  using OfRequest = typename detail::ExchangeOf<Request, detail::RequestOf, E...>::Type;
  template <class Reply>
  using OfReply = typename detail::ExchangeOf<Reply, detail::ReplyOf, E...>::Type;
};

}  // namespace vl
