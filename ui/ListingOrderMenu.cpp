#include "forms/WindowText.h"
#include "ListingOrderMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <utility>

QMenu* ListingOrderMenu::submenu(QMenu* menu, std::function<void()> chosen)
{
    auto* orders = new QMenu(qtext(_("Упорядочить")), menu);
    // One in force at a time, as radio entries, which screen readers say as such.
    auto* group = new QActionGroup(orders);
    group->setExclusive(true);
    const std::pair<ListingOrder, QString> entries[] = {
        {ListingOrder::kBook, qtext(_("по порядку записи"))},
        {ListingOrder::kName, qtext(_("по имени"))},
        {ListingOrder::kAge, qtext(_("по возрасту"))},
    };
    for (const auto& [order, text] : entries) {
        QAction* entry = orders->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(order == order_);
        group->addAction(entry);
        QObject::connect(entry, &QAction::triggered, orders, [this, order, chosen] {
            if (order == order_) return;
            order_ = order;
            chosen();
        });
    }
    return orders;
}
