// The ways of reaching a contact. A route is the text kind, ":", value; the
// only kind the client reads is "Email".
#ifndef VISTRAMA_CORE_STORE_CONTACT_ROUTE_H_
#define VISTRAMA_CORE_STORE_CONTACT_ROUTE_H_

#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

class Archive;

// "Email".
extern const char16 kEmailRouteKind[];

class ContactRoute {
 public:
  virtual ~ContactRoute() = default;
  // Whether the route can be used.
  virtual bool IsValid() const = 0;
};

// A route as stored and exchanged: its whole text.
class GenericRoute : public ContactRoute {
 public:
  GenericRoute() = default;
  explicit GenericRoute(const string16& text) : text_(text) {}
  // kind, ":", value.
  GenericRoute(const string16& kind, const string16& value);

  // The text is not empty.
  bool IsValid() const override { return !text_.empty(); }
  const string16& text() const { return text_; }

 private:
  string16 text_;
};

// An e-mail route: the normalised address, empty when none was recognised.
class EmailRoute : public ContactRoute {
 public:
  EmailRoute() = default;
  // The address ExtractAddress finds in typed text.
  explicit EmailRoute(const string16& text);
  // The address of a route text "Email:..." (kind exactly so); otherwise none.
  explicit EmailRoute(const GenericRoute& route);

  bool IsValid() const override { return !address_.empty(); }
  const string16& address() const { return address_; }

  // The one address the whole text holds, white space around it allowed,
  // with A-Z lowered; the last label of the domain has 2 to 63 letters. Empty
  // when the text is not such an address (non-ASCII text never is).
  static string16 ExtractAddress(const string16& text);

 private:
  string16 address_;
};

// The list field of routes: one text entry per route under `tag`, in order;
// loading appends one route per text entry.
void SerializeRoutes(Archive& archive, const string16& tag, std::vector<GenericRoute>& routes);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_CONTACT_ROUTE_H_
