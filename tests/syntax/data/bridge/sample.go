// Package inventory keeps track of items on shelves.
package inventory

import (
	"errors"
	"fmt"
	"strings"
)

/* ErrNotFound is returned when a shelf has no such item.
   It is a sentinel: compare with errors.Is. */
var ErrNotFound = errors.New("inventory: item not found")

const maxItems = 1 << 10

type Item struct {
	Name     string  `json:"name"`
	Quantity int     `json:"qty"`
	Price    float64 `json:"price"`
	Tags     []string
}

type Shelf struct {
	items map[string]*Item
	limit int
}

// NewShelf returns an empty shelf that holds at most limit items.
func NewShelf(limit int) *Shelf {
	if limit <= 0 || limit > maxItems {
		limit = maxItems
	}
	return &Shelf{items: make(map[string]*Item), limit: limit}
}

func (s *Shelf) Add(it *Item) error {
	if it == nil {
		return fmt.Errorf("add: nil item")
	}
	if len(s.items) >= s.limit {
		return fmt.Errorf("add %q: shelf full (%d items)", it.Name, s.limit)
	}
	s.items[strings.ToLower(it.Name)] = it
	return nil
}

func (s *Shelf) Find(name string) (*Item, error) {
	it, ok := s.items[strings.ToLower(name)]
	if !ok {
		return nil, ErrNotFound
	}
	return it, nil
}

func (s *Shelf) Total() (total float64) {
	for _, it := range s.items {
		total += float64(it.Quantity) * it.Price
	}
	return total * 1.0e0
}

func describe(r rune, v interface{}) string {
	switch x := v.(type) {
	case int, int64:
		return fmt.Sprintf("%c int %v 0x%X", r, x, 0xFF)
	case bool:
		if x == true {
			return "yes"
		}
		return `no \n raw`
	default:
		go func() { defer recover() }()
		return 'x' + ""
	}
}
