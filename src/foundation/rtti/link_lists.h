// The three link lists: registration callbacks that announce factories to the
// core, to the game and to the scene. Each list is created on first use (static
// initialisers append to them) and freed at program exit; the consumer walks it
// at start-up and calls every callback with itself, in registration order.
#pragma once

class CEngineCore;
class CGameBase;
class CScene;

template <typename TTarget>
class CLinkList {
public:
    using Callback = int (*)(TTarget*);

    struct t_node {
        Callback callback;
        t_node* next;
        t_node* prev;
    };

    CLinkList() = default;
    CLinkList(const CLinkList&) = delete;
    CLinkList& operator=(const CLinkList&) = delete;
    ~CLinkList()
    {
        while (m_first) {
            t_node* next = m_first->next;
            delete m_first;
            m_first = next;
        }
    }

    // Appends the callback at the end; returns 1.
    int Add(Callback callback)
    {
        t_node* node = new t_node{callback, nullptr, m_last};
        if (m_last)
            m_last->next = node;
        else
            m_first = node;
        m_last = node;
        ++m_count;
        return 1;
    }

    // Calls every callback with the target in order, through the list's cursor;
    // returns the number of callbacks that answered 0.
    int Walk(TTarget* target)
    {
        int failures = 0;
        for (m_cursor = m_first; m_cursor; m_cursor = m_cursor->next) {
            if (!m_cursor->callback(target))
                ++failures;
        }
        return failures;
    }

    int GetCount() const { return m_count; }
    const t_node* GetFirst() const { return m_first; }

private:
    t_node* m_first = nullptr;
    t_node* m_last = nullptr;
    t_node* m_cursor = nullptr;
    int m_count = 0;
};

using CCoreLinkList = CLinkList<CEngineCore>;
using CGamesLinkList = CLinkList<CGameBase>;
using CSceneLinkList = CLinkList<CScene>;

// The lists, created on first use.
CCoreLinkList& GetCoreLinkList();
CGamesLinkList& GetGamesLinkList();
CSceneLinkList& GetSceneLinkList();

// Append a callback to the core, games or scene list; return 1.
int AddCoreLink(CCoreLinkList::Callback callback);
int AddGamesLink(CGamesLinkList::Callback callback);
int AddSceneLink(CSceneLinkList::Callback callback);
