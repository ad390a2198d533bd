#pragma once

#include "IITCollection.h"

#include <QList>
#include <functional>
#include <utility>

// A collection whose count and items come from its owner's functions, so that it follows
// the library as it changes. The item function answers E_INVALIDARG past the end; indexes
// below 1 are refused here.
template <class T> class ITCollection final : public IITCollection<T> {
public:
    using CountFunction = std::function<ITunesConstants::HRESULT(qint32&)>;
    using ItemFunction = std::function<ITunesConstants::HRESULT(qint32, std::shared_ptr<T>&)>;

    ITCollection(CountFunction count, ItemFunction item)
        : m_count(std::move(count))
        , m_item(std::move(item))
    {
    }

    // A collection of a fixed list.
    static std::shared_ptr<ITCollection> FromList(QList<std::shared_ptr<T>> aItems)
    {
        return std::make_shared<ITCollection>(
            [aItems](qint32& nCount) {
                nCount = qint32(aItems.size());
                return ITunesConstants::S_OK;
            },
            [aItems](qint32 nIndex, std::shared_ptr<T>& pItem) {
                if (nIndex > aItems.size())
                    return ITunesConstants::E_INVALIDARG;
                pItem = aItems.at(nIndex - 1);
                return ITunesConstants::S_OK;
            });
    }

    ITunesConstants::HRESULT Count(qint32& nCount) override
    {
        nCount = 0;
        return m_count(nCount);
    }

    ITunesConstants::HRESULT Item(qint32 nIndex, std::shared_ptr<T>& pItem) override
    {
        pItem.reset();
        if (nIndex < 1)
            return ITunesConstants::E_INVALIDARG;
        const ITunesConstants::HRESULT hr = m_item(nIndex, pItem);
        if (ITunesConstants::Failed(hr))
            pItem.reset();
        return hr;
    }

private:
    CountFunction m_count;
    ItemFunction m_item;
};
