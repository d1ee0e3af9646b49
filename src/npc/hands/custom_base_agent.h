// CCustomBaseAgent: the part of a character (NPC or player) that owns its
// inventory and its two hands. It puts an inventory item into a hand (the
// item's model hung on the hand bone at a named reference matrix of the game,
// the walker's weapon kind and support vector set from the firearm, its
// magazine filled from the pool), takes it out again (the magazine back into
// the pool), drops items into the world or deletes them, answers where a held
// weapon's muzzles are, and keeps the last impacts that hit the character
// while it lived. It registers the ten "Inventory_*" script functions on its
// owner.
//
// A character class derives from its agent class and from this one and lists
// it as a secondary base of its class descriptor (BaseOffsetOf), so that the
// inventory, the hand keys and the grenade key save with the character's
// record. The owner calls OnCreate / OnDestroy from its own game-object hooks
// and PostRead from its own PostRead. Hand indices are 0 right and 1 left
// everywhere; any other index is refused. Main thread only.
#pragma once

#include "anim/anim_object.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"
#include "foundation/rtti/rtti.h"
#include "foundation/strings/shared_str.h"
#include "npc/inventory/custom_inventory.h"

#include <cstdint>
#include <memory>

class CAgent;
class CBoneInterface;
class CCustomPlayerIface;
class CSceneObject;

class CCustomBaseAgent {
public:
    static CRTTI ms_rtti;

    enum EHand : int32_t { E_CBA_HAND_RIGHT = 0, E_CBA_HAND_LEFT = 1, E_CBA_HAND_COUNT = 2 };
    // Most impacts kept while the character lives, and how long one counts as fresh (seconds).
    static constexpr int kMaxPendingImpacts = 8;
    static constexpr float kImpactLifetime = 0.25f;
    // A drop without a hand lands this high above the owner, within this much of it on x and z.
    static constexpr float kDropRaise = 5.0f;
    static constexpr float kDropSpread = 2.5f;

    // One hand: the saved key of the slot it holds (-1 empty) and what was read from the item.
    class t_cba_hand : public CBaseObject {
        CV_DECLARE_RTTI()

    public:
        t_cba_hand();
        ~t_cba_hand() override;
        t_cba_hand(const t_cba_hand&) = delete;
        t_cba_hand& operator=(const t_cba_hand&) = delete;

        int32_t inventory_key = -1;
        bool m_dual = false;
        int32_t m_hold_kind = 0;          // 0 none, 1-6 firearm, 7 explosive
        bool m_basic_info = false;        // the item has its "ai_basic_info" record
        bool m_manipulate_info = false;   // ... its "ai_manipulate" record
        bool m_weapon_info = false;       // ... a firearm's "weapon_info" record
        CBaseObject* m_explosive = nullptr;  // the item's explosive game object, not owned
        CAnimObject::t_bone_attachment* m_attachment = nullptr;  // the owner's, null none
        CSharedStr m_ref_name;
        CSharedStr m_bone_name;
        std::unique_ptr<CBoneInterface> m_hand_bone;
        std::unique_ptr<CBoneInterface> m_muzzle;
        std::unique_ptr<CBoneInterface> m_back_muzzle;
    };

    struct t_pending_impact {
        Vec3 position;
        Vec3 direction;
        float magnitude = 0.0f;
        float time = 0.0f;
    };

    // The owner is the agent that derives from this class as well; registers the script functions on it.
    explicit CCustomBaseAgent(CAgent* owner);
    // Releases what the hands still hold on the owner's bones and deletes the inventory.
    virtual ~CCustomBaseAgent();
    CCustomBaseAgent(const CCustomBaseAgent&) = delete;
    CCustomBaseAgent& operator=(const CCustomBaseAgent&) = delete;

    // The inventory's post-load step, then hand 1 and hand 0 take their saved keys again → 1; 0 at
    // the first hand that cannot.
    virtual int PostRead();
    // SetupHands, empty impacts, the inventory's fist slot → 1; 0 when SetupHands fails.
    virtual int OnCreate();
    // Empties the inventory, both hands and their bone bindings → 1.
    virtual int OnDestroy();
    // Binds both hand bones (a missing one stays null) and names their reference matrices → 1.
    virtual int SetupHands();
    virtual int EmptyHands();

    static bool IsValidHand(int32_t hand) { return hand == E_CBA_HAND_RIGHT || hand == E_CBA_HAND_LEFT; }
    // The hand record; null for an index other than 0 and 1.
    t_cba_hand* GetHand(int32_t hand);
    // The key the hand holds; -1 when empty or for a bad index.
    int32_t GetHandKey(int32_t hand);
    CCustomInventory* GetInventory() { return I_Inventory; }
    CAgent* GetOwner() const { return m_owner; }

    // Makes the slot of the key the hand's content → true; true with an empty hand when no slot has
    // the key; false for a bad hand, a slot without a live object or a failed attachment.
    bool PutToHand(int32_t hand, int32_t key);
    bool PutToHandById(int32_t hand, const char* id);
    // Takes the item out of the hand (it stays in the inventory); its attachment always goes.
    void ClearHand(int32_t hand);
    // The bookkeeping half of PutToHand / ClearHand (no models attached or detached).
    void SetHandKey(int32_t hand, int32_t key);
    // Takes the slot's item out of the inventory into the world (hand -1: no hand position).
    void DropItem(CCustomInventory::t_inv_slot* slot, bool release, float ratio, int32_t hand);
    int DropItemById(const char* id);
    int DeleteItemById(const char* id);
    int DropHandItems(float ratio);
    int DropOtherItems();
    int ClearInventory();

    // which 0 the muzzle, 1 the back muzzle → true with its world matrix.
    bool GetMuzzleMatrix(int32_t hand, Matrix44* out, int32_t which);
    bool GetMuzzlePosDir(int32_t hand, Vec3* position, Vec3* direction, int32_t which);
    // The hand bone's world matrix (the owner's without a bound hand bone) times the hand's reference
    // matrix (identity without the game's matrix of that name); identity for a bad hand.
    void GetHandReferenceMatrix(int32_t hand, Matrix44* out);

    void AddPendingImpact(float time, const Vec3& position, const Vec3& direction, float magnitude);
    int32_t GetPendingImpactCount() const { return m_pending_impact_count; }
    // The entry i (a zero entry outside 0 .. count - 1).
    t_pending_impact GetPendingImpact(int32_t i) const;
    void ClearPendingImpacts() { m_pending_impact_count = 0; }
    int32_t GetAppliedImpactCount() const { return m_applied_impact_count; }
    void IncAppliedImpactCount() { ++m_applied_impact_count; }

    // 2 when the stance crouches more than half, else 1.
    static int32_t GetStanceClass(int32_t stance);

    int32_t m_used_grenade_key = -1;

private:
    bool AttachModelToHand(CSceneObject* object, int32_t hand);
    void ReleaseAttachment(int32_t hand);
    bool IsPlayerOwner() const;
    // The owner's player interface when the owner is the player, else null.
    CCustomPlayerIface* Player() const;
    // SetHandKey; without load_magazine the magazine and pool stay as they are (a saved hand).
    void BindHand(int32_t hand, int32_t key, bool load_magazine);
    void RegisterInventoryExports();

    CAgent* m_owner;
    CCustomInventory* I_Inventory;  // owned; a plain pointer, as the saved form reaches it
    t_cba_hand m_hand[E_CBA_HAND_COUNT];
    int32_t m_pending_impact_count = 0;
    t_pending_impact m_pending_impacts[kMaxPendingImpacts];
    int32_t m_applied_impact_count = 0;
};
