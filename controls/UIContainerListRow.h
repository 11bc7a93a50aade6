#pragma once
// One row container of a UIContainerList, keyed by the model object it shows, with optional
// attached rows drawn directly above and below it and counted in its height.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <typeindex>
#include <typeinfo>

class UIContainerList;

// A model object shown by a row: compared by identity, and asked for its kind when the list
// builds a row for it. Holds a share of the object.
class ListObject {
public:
    ListObject() = default;
    ListObject(std::nullptr_t) {}
    template <typename T>
    ListObject(std::shared_ptr<T> object)
        : object_(std::move(object)), type_(object_ ? &typeid(T) : nullptr) {}

    bool IsNil() const { return object_ == nullptr; }
    explicit operator bool() const { return !IsNil(); }
    const void* Identity() const { return object_.get(); }

    // The object when it was given as a T, else null.
    template <typename T>
    std::shared_ptr<T> As() const {
        if (!type_ || *type_ != typeid(T)) return nullptr;
        return std::static_pointer_cast<T>(object_);
    }

    friend bool operator==(const ListObject& a, const ListObject& b) {
        return a.object_.get() == b.object_.get();
    }

private:
    std::shared_ptr<void> object_;
    const std::type_info* type_ = nullptr;
};

class UIContainerListRow : public QWidget {
public:
    // Keeps the object and the list; neither embeds the row in the list nor adds it to Rows.
    UIContainerListRow(ListObject object, UIContainerList* list);
    ~UIContainerListRow() override;

    QPointer<UIContainerList> ParentList;
    ListObject Reference;
    // Attached rows, owned by this row.
    QPointer<UIContainerListRow> RowBefore;
    QPointer<UIContainerListRow> RowAfter;
    // Purge mark, set by the list's owner on rows it no longer needs.
    bool Unused = false;
    int YPosition = 0;

    // Releases the references and closes the attached rows; the row itself stays open. A row
    // that holds more of its own releases it here too.
    virtual void Purge();
    // Hides the row and deletes it on the event loop.
    void Close();
    bool IsClosed() const { return closed_; }

private:
    bool closed_ = false;
};
