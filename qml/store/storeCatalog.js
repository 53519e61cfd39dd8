.pragma library
.import "../controls/values.js" as Values

// Pure helpers of the store page: plan grouping, the best-value mark, traffic and per-day
// figures and the choice of the payment link. They read nothing but their arguments.

const unlimitedOrder = 2147483647

// Groups the plans into tabs. groupOf(plan) answers the display group of a plan (an empty
// map for none), labelOf(name) the plan's own display name. The first plan of a group fixes
// its fields; groups are ordered by `order`, then by where their first plan stood.
function groupPlans(plans, groupOf, labelOf) {
    const groups = []
    const positions = Object.create(null)
    const list = plans || []
    for (let i = 0; i < list.length; ++i) {
        const plan = list[i]
        const answer = groupOf(plan) || {}
        const answerId = Values.textOf(answer.id)
        const groupId = answerId !== "" ? "group:" + answerId : "plan:" + Values.textOf(plan.id)
        if (positions[groupId] === undefined) {
            positions[groupId] = groups.length
            const hasOrder = answer.order !== undefined && answer.order !== null
            groups.push({
                id: groupId,
                label: Values.textOf(answer.label) !== "" ? Values.textOf(answer.label) : labelOf(plan.name),
                description: Values.textOf(answer.description),
                emoji: Values.textOf(answer.emoji),
                color: answer.color ? answer.color : {},
                order: hasOrder ? answer.order : unlimitedOrder,
                firstIndex: i,
                plans: []
            })
        }
        groups[positions[groupId]].plans.push(plan)
    }
    groups.sort(function (a, b) {
        const difference = a.order - b.order
        return difference === 0 || isNaN(difference) ? a.firstIndex - b.firstIndex : difference
    })
    return groups
}

// The quantity whose discounted price per unit is lowest (the shorter one on a tie), or 0.
// One incomplete or inconsistent option suppresses the mark: its price could be the better offer.
function bestValueQuantity(options) {
    if (!options || options.length < 2)
        return 0
    let bestUnit = Infinity
    let bestQuantity = 0
    for (let i = 0; i < options.length; ++i) {
        const item = options[i]
        if (!item)
            return 0
        const quantity = Number(item.quantity)
        if (!isFinite(quantity) || quantity <= 0 || Math.floor(quantity) !== quantity)
            return 0
        if (typeof item.original_price !== "number" || typeof item.total_price !== "number"
                || !isFinite(item.original_price) || !isFinite(item.total_price))
            return 0
        const originalCents = Math.round(item.original_price * 100)
        const totalCents = Math.round(item.total_price * 100)
        if (!isFinite(originalCents) || !isFinite(totalCents) || originalCents <= 0
                || totalCents < 0 || totalCents > originalCents)
            return 0
        if (totalCents === originalCents)
            continue
        const unit = totalCents / quantity
        if (unit < bestUnit || (unit === bestUnit && quantity < bestQuantity)) {
            bestUnit = unit
            bestQuantity = quantity
        }
    }
    return bestQuantity
}

// "100 GB", "50.0 GB", "500 B"; unlimitedText for no positive amount.
function formatTrafficBytes(bytes, unlimitedText) {
    const value = Math.max(0, Number(bytes || 0))
    return value > 0 ? Values.byteSizeText(value) : unlimitedText
}

// Days covered by `quantity` billing units of the given unit word; 0 when it has no day count.
function dayCount(unitTime, quantity) {
    const unit = Values.textOf(unitTime).toLowerCase()
    const count = Number(quantity)
    const contains = function (words) { return words.some(function (word) { return unit.indexOf(word) >= 0 }) }
    if (contains(["month", "月"]))
        return count * 30
    if (contains(["year", "年"]))
        return count * 365
    if (contains(["week", "周"]))
        return count * 7
    if (contains(["day", "日", "天"]))
        return count
    return 0
}

// The link to open for a checkout answer, or "" when it carries none usable.
function checkoutLink(checkoutUrl, checkoutType, payUrl, qrCode, urlScheme, preferPayUrl) {
    if (preferPayUrl && Values.textOf(payUrl) !== "")
        return Values.textOf(payUrl)
    if (Values.textOf(checkoutUrl) !== "")
        return Values.textOf(checkoutUrl)
    if (Values.textOf(payUrl) !== "")
        return Values.textOf(payUrl)
    if (checkoutType === "qr" && Values.textOf(qrCode) !== "")
        return Values.textOf(qrCode)
    return Values.textOf(urlScheme)
}
