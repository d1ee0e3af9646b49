// CRefTargetIterator: the iterator over a scene object's live reference
// targets. It takes its list from a provider when the scene graph builds it
// and gives the list back when it is destroyed (or earlier, with GiveBack).
#pragma once

// A list of reference targets; the scene graph defines it.
class CRefTargetList;

// Hands out a list of reference targets and takes it back.
class IRefTargetListProvider {
public:
    virtual ~IRefTargetListProvider() = default;
    // A list for a new iterator (the provider keeps ownership).
    virtual CRefTargetList* AcquireRefTargetList() = 0;
    // Takes back the list kept at *list (the provider may clear *list).
    virtual void ReleaseRefTargetList(CRefTargetList** list) = 0;
};

class CRefTargetIterator {
public:
    // Takes the provider's list (none without a provider).
    explicit CRefTargetIterator(IRefTargetListProvider* provider);
    // Gives the list back when it still holds it.
    virtual ~CRefTargetIterator();
    CRefTargetIterator(const CRefTargetIterator&) = delete;
    CRefTargetIterator& operator=(const CRefTargetIterator&) = delete;

    // Hands the list back to the provider and forgets it; nothing when it was given back already.
    void GiveBack();
    // The list, null once given back.
    CRefTargetList* GetList() const { return m_list; }

private:
    IRefTargetListProvider* m_provider;
    CRefTargetList* m_list;
};
