/*
 * Gives each neighbourhood record its JSON form through one constant table of keys, members and
 * presence rules, shared by reading and writing so that the two cannot drift apart. A whole text
 * goes through json::read_document to the read_value overload of the outer record, and from there
 * to the overloads of the records nested in it; writing takes the same path through write_value.
 * The tables hold no changing state. A new struct member stays out of the JSON until it has a line
 * in its table, and that line's place sets its place in the text.
 */
#include "map/records.hpp"

#include "common/json_record.hpp"

namespace vl {

namespace {

using json::field;
using json::Presence;

// The order of these lines is part of the format, because a Road given as an array is read by
// position: name first, nodes second, points third. Put a new field last and give it a default, or
// array texts written earlier land in the wrong members. A road with no mapped limit is still
// written with its key, as "maxspeed_kmh":null.
constexpr auto kRoad = json::record<Road>(                          //
    "Road",                                                         //
    field<&Road::name>("name"),                                     //
    field<&Road::nodes>("nodes"),                                   //
    field<&Road::points>("points"),                                 //
    field<&Road::highway>("highway", Presence::defaulted_written),  //
    field<&Road::maxspeed_kmh>("maxspeed_kmh", Presence::defaulted_written));

// Name, kind, street and point must be present, so an address point still carries "street":"". A
// text without the later four keys reads well and leaves them empty.
constexpr auto kPlace = json::record<Place>(                             //
    "Place",                                                             //
    field<&Place::name>("name"),                                         //
    field<&Place::kind>("kind"),                                         //
    field<&Place::street>("street"),                                     //
    field<&Place::point>("point"),                                       //
    field<&Place::group>("group", Presence::defaulted_written),          //
    field<&Place::wikipedia>("wikipedia", Presence::defaulted_written),  //
    field<&Place::wikidata>("wikidata", Presence::defaulted_written),    //
    field<&Place::description>("description", Presence::defaulted_written));

// A text without a version reads as 0, which is none of the numbers listed for Area::version. In
// the array form version keeps the second position, so center is the third item even though
// version has a default.
constexpr auto kArea = json::record<Area>(                                                    //
    "Area",                                                                                   //
    field<&Area::name>("name"),                                                               //
    field<&Area::version>("version", Presence::defaulted_written),                            //
    field<&Area::center>("center"),                                                           //
    field<&Area::radius>("radius"),                                                           //
    field<&Area::roads>("roads"),                                                             //
    field<&Area::places>("places"),                                                           //
    field<&Area::signalized_crossings>("signalized_crossings", Presence::defaulted_written),  //
    field<&Area::google_street>("google_street", Presence::defaulted_written));

// The five texts are required even when the lookup found nothing: an unknown city is "city":"",
// not a missing key. Only address_point may be left out.
constexpr auto kAddressContext = json::record<AddressContext>(  //
    "AddressContext",                                           //
    field<&AddressContext::house>("house"),                     //
    field<&AddressContext::street>("street"),                   //
    field<&AddressContext::city>("city"),                       //
    field<&AddressContext::state>("state"),                     //
    field<&AddressContext::country>("country"),                 //
    field<&AddressContext::address_point>("address_point", Presence::optional));

// Every speed has its own default, so a partial text is enough: {"rural":80} reads as 35, 50, 80
// and 95.
constexpr auto kFallbackSpeeds = json::record<FallbackSpeeds>(                  //
    "FallbackSpeeds",                                                           //
    field<&FallbackSpeeds::built_up>("built_up", Presence::defaulted_written),  //
    field<&FallbackSpeeds::suburban>("suburban", Presence::defaulted_written),  //
    field<&FallbackSpeeds::rural>("rural", Presence::defaulted_written),        //
    field<&FallbackSpeeds::open_road>("open_road", Presence::defaulted_written));

// No key is required, since elements differ in shape: one may carry lat and lon, another a center,
// another nodes with geometry. The reply built from Soundscape tiles relies on this, as it writes
// tags with either a center or nodes and geometry.
constexpr auto kElement = json::record<Element>(                   //
    "Element",                                                     //
    field<&Element::tags>("tags", Presence::defaulted_written),    //
    field<&Element::lat>("lat", Presence::optional),               //
    field<&Element::lon>("lon", Presence::optional),               //
    field<&Element::center>("center", Presence::optional),         //
    field<&Element::nodes>("nodes", Presence::defaulted_written),  //
    field<&Element::geometry>("geometry", Presence::defaulted_written));

// An empty list of elements is a valid reply, but a reply without the key is an error.
constexpr auto kResponse = json::record<Response>(  //
    "Response",                                     //
    field<&Response::elements>("elements"),         //
    field<&Response::remark>("remark", Presence::optional));

}  // namespace

// These overloads only pair a type with its table. Lists choose them by element type, so the roads
// of an Area come through the Road overload and the elements of a Response through the Element
// one.
bool read_value(json::Reader& r, Area& out) { return json::read_record(r, kArea, out); }
bool read_value(json::Reader& r, Road& out) { return json::read_record(r, kRoad, out); }
bool read_value(json::Reader& r, Place& out) { return json::read_record(r, kPlace, out); }
bool read_value(json::Reader& r, AddressContext& out) { return json::read_record(r, kAddressContext, out); }
bool read_value(json::Reader& r, FallbackSpeeds& out) { return json::read_record(r, kFallbackSpeeds, out); }
bool read_value(json::Reader& r, Element& out) { return json::read_record(r, kElement, out); }
bool read_value(json::Reader& r, Response& out) { return json::read_record(r, kResponse, out); }

// Nothing is returned because writing cannot fail; a changed table changes the output of these
// functions and the input of the readers above together.
void write_value(json::Writer& w, const Area& v) { json::write_record(w, kArea, v); }
void write_value(json::Writer& w, const Road& v) { json::write_record(w, kRoad, v); }
void write_value(json::Writer& w, const Place& v) { json::write_record(w, kPlace, v); }
void write_value(json::Writer& w, const AddressContext& v) { json::write_record(w, kAddressContext, v); }
void write_value(json::Writer& w, const FallbackSpeeds& v) { json::write_record(w, kFallbackSpeeds, v); }
void write_value(json::Writer& w, const Element& v) { json::write_record(w, kElement, v); }
void write_value(json::Writer& w, const Response& v) { json::write_record(w, kResponse, v); }

// The text is added to the end of out, so clear a reused string first if it should hold one
// document.
void write_area(const Area& area, std::string& out) { json::write_document(area, out); }
void write_road(const Road& road, std::string& out) { json::write_document(road, out); }
void write_place(const Place& place, std::string& out) { json::write_document(place, out); }
void write_address_context(const AddressContext& address, std::string& out) {
  json::write_document(address, out);
}
void write_fallback_speeds(const FallbackSpeeds& speeds, std::string& out) {
  json::write_document(speeds, out);
}

// The caller gets either a complete record or an error text with its line and column, never a
// half-filled record.
Result<Area> read_area(std::string_view text) { return json::read_document<Area>(text); }
Result<AddressContext> read_address_context(std::string_view text) {
  return json::read_document<AddressContext>(text);
}
Result<FallbackSpeeds> read_fallback_speeds(std::string_view text) {
  return json::read_document<FallbackSpeeds>(text);
}
Result<Response> read_response(std::string_view text) { return json::read_document<Response>(text); }

}  // namespace vl
