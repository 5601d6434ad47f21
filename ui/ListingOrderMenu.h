#pragma once
// The order of the listed lines, as the submenu "Упорядочить" of the text area's context
// menu offers it: by the order of entry (the book's, at every start), by name or by age.
// Only the choice lives here; the ordering itself is notebook/ListingOrder's.

#include "notebook/ListingOrder.h"

#include <functional>

class QMenu;

class ListingOrderMenu {
public:
    ListingOrder order() const { return order_; }

    // The submenu, a child of menu (it goes with it), with one checkable entry an order
    // and the one in force checked. Choosing another sets it, then calls chosen.
    QMenu* submenu(QMenu* menu, std::function<void()> chosen);

private:
    ListingOrder order_ = ListingOrder::kBook;
};
