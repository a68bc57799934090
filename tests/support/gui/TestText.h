#pragma once

#include <QAnyStringView>
#include <QStringList>
#include <initializer_list>

namespace quorvelin::testing {

// A list of texts written as UTF-8 literals or QStrings, for comparisons in tests (the build allows
// no implicit conversion from char*).
inline QStringList strings(std::initializer_list<QAnyStringView> items) {
    QStringList list;
    for (const QAnyStringView item : items) {
        list << item.toString();
    }
    return list;
}

} // namespace quorvelin::testing
